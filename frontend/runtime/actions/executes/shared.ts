/**
 * What the built-in routines share: reading stored values with their defaults, finding an NPC of
 * the scene, facing after a move, and merging movement animations.
 */
import type { AnimationSet } from '$model';
import type { NpcSprite } from '../../actors/npc-sprite';
import type { PlayerSprite } from '../../actors/player-sprite';
import type { NpcActor, PlayerActor } from '../../scene-seams';
import type { ActionContext } from '../types';

export interface Point {
	x: number;
	y: number;
}

/** A number value, or the fallback when the value is not a finite number. */
export function numberOr(value: unknown, fallback: number): number {
	return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

/**
 * A speed multiplier: a positive finite number, else 1. A cleared field (0), a negative or a
 * non-number multiplier would stop a walk for ever or freeze an NPC for good.
 */
export function speedMultiplierOf(value: unknown): number {
	return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : 1;
}

/** A boolean value, or the fallback when the value is not a boolean. */
export function booleanOr(value: unknown, fallback: boolean): boolean {
	return typeof value === 'boolean' ? value : fallback;
}

/** A non-empty string, or undefined. */
export function stringOrNone(value: unknown): string | undefined {
	return typeof value === 'string' && value !== '' ? value : undefined;
}

/** A point with numeric coordinates, or undefined. */
export function pointOrNone(value: unknown): Point | undefined {
	const point = value as Partial<Point> | null | undefined;
	if (!point || typeof point !== 'object') return undefined;
	if (typeof point.x !== 'number' || typeof point.y !== 'number') return undefined;
	if (!Number.isFinite(point.x) || !Number.isFinite(point.y)) return undefined;
	return { x: point.x, y: point.y };
}

/** The NPC sprite as the NPC actions drive it. */
export type ScriptedNpc = NpcActor &
	Pick<
		NpcSprite,
		| 'speed'
		| 'walkTo'
		| 'startPatrol'
		| 'stopPatrol'
		| 'startChase'
		| 'stopChase'
		| 'isChasing'
		| 'playAnimation'
		| 'animationSet'
		| 'updateBody'
		| 'setVisible'
		| 'visible'
		| 'setPosition'
	>;

/** The player sprite as the player actions drive it. */
export type ScriptedPlayer = PlayerActor &
	Pick<
		PlayerSprite,
		| 'walkToPosition'
		| 'playAnimation'
		| 'enablePlayerMovement'
		| 'disablePlayerMovement'
		| 'disableMoveInput'
		| 'animationSet'
		| 'updateBody'
		| 'setPosition'
	>;

/** The scene's NPC with that in-game character id, or undefined. */
export function findNpc(context: ActionContext, inGameCharacterId: string): ScriptedNpc | undefined {
	const npcs = Array.isArray(context.scene?.NPCs) ? context.scene.NPCs : [];
	return npcs.find((npc) => npc?.inGameCharacterId === inGameCharacterId) as ScriptedNpc | undefined;
}

/**
 * The NPC an action names, after the usual checks: without an id `missingIdWarning` is logged, an
 * NPC not in the scene gives "NPC <id> not found"; both end the action and give undefined.
 */
export function npcOrEnd(
	context: ActionContext,
	inGameCharacterId: unknown,
	missingIdWarning: string
): ScriptedNpc | undefined {
	const id = stringOrNone(inGameCharacterId);
	if (!id) {
		console.warn(missingIdWarning);
		context.endAction({});
		return undefined;
	}
	const npc = findNpc(context, id);
	if (!npc) {
		console.warn(`NPC ${id} not found`);
		context.endAction({});
		return undefined;
	}
	return npc;
}

const facings = new Set(['up', 'down', 'left', 'right']);

/** Turns an actor after a move when a facing is set and not "none". */
export function faceAfterMove(actor: { setDirection(direction: string): void }, direction: unknown): void {
	if (typeof direction === 'string' && facings.has(direction)) actor.setDirection(direction);
}

/** The eight entries of a movement animation set, in the form's order. */
export const movementAnimationKeys = [
	'up',
	'down',
	'left',
	'right',
	'idleUp',
	'idleDown',
	'idleLeft',
	'idleRight'
] as const;

/**
 * The sprite's set with every entry the override names (trimmed; empty means absent) put in
 * place of the current one.
 */
export function mergeMovementAnimations(
	current: AnimationSet | null | undefined,
	override: Record<string, unknown> | null | undefined
): AnimationSet {
	const merged: AnimationSet = { ...(current ?? {}) };
	for (const key of movementAnimationKeys) {
		const value = override?.[key];
		const trimmed = typeof value === 'string' ? value.trim() : '';
		if (trimmed) merged[key] = trimmed;
	}
	return merged;
}

/** Calls `run` once when the game object is destroyed; the result unhooks it. */
export function onDestroyed(
	object: { once?(event: string, fn: () => void): unknown; off?(event: string, fn: () => void): unknown },
	run: () => void
): () => void {
	if (typeof object?.once !== 'function') return () => {};
	object.once('destroy', run);
	return () => object.off?.('destroy', run);
}
