/**
 * The position simulator: where the player and every NPC stand at an action, found by replaying the
 * movement actions before it along the chain of lists that leads to it. It only reads parameters,
 * never runs an action. The event editor puts the result in `editorPreviewPositions`, which the
 * map scene draws (null lets the scene replay the whole start list itself).
 */
import { writable } from 'svelte/store';
import {
	findActionParent,
	isConditionalAction,
	type Action,
	type ActionEntry,
	type StoryEvent
} from '$model';
import type { PreviewNpcEntry, PreviewPositions } from '$runtime/scene-seams';
import type { BreadcrumbPath } from './breadcrumb-path';

export type { PreviewNpcEntry, PreviewPositions };

export const editorPreviewPositions = writable<PreviewPositions | null>(null);

/** One list of the chain and the action to stop at. */
export interface PreviewLevel {
	actions: ActionEntry[];
	targetActionId: string;
	/** The conditional that directly holds the target in this list; empty at its top. */
	conditionalId?: string;
}

const facings = new Set(['up', 'down', 'left', 'right']);

function facingOf(value: unknown): string | undefined {
	return typeof value === 'string' && facings.has(value) ? value : undefined;
}

function isRecord(value: unknown): value is Record<string, unknown> {
	return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function npcIdOf(action: Action): string | undefined {
	const id = action.inGameCharacterId;
	return typeof id === 'string' && id ? id : undefined;
}

function coordinate(value: unknown): number | undefined {
	return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

function listOf(value: unknown): ActionEntry[] {
	return Array.isArray(value) ? (value as ActionEntry[]) : [];
}

function eventById(storyEvents: readonly StoryEvent[], id: unknown): StoryEvent | undefined {
	if (typeof id !== 'string' || !id) return undefined;
	return storyEvents.find((event) => event && event.id === id);
}

export function emptyPreviewPositions(): PreviewPositions {
	return { npcs: {} };
}

/** What one action does to the positions; every other action (and a conditional) changes nothing. */
export function applyPreviewAction(positions: PreviewPositions, action: ActionEntry): void {
	if (!action || isConditionalAction(action)) return;
	switch (action.type) {
		case 'spawnNPCAction': {
			const id = npcIdOf(action);
			if (!id || !isRecord(action.position)) return;
			const entry: PreviewNpcEntry = {
				x: coordinate(action.position.x),
				y: coordinate(action.position.y),
				characterId: typeof action.characterId === 'string' ? action.characterId : ''
			};
			const facing = facingOf(action.faceDirection);
			if (facing) entry.faceDirection = facing;
			positions.npcs[id] = entry;
			return;
		}
		case 'moveNpcAction': {
			const id = npcIdOf(action);
			if (!id || !isRecord(action.position)) return;
			const old = positions.npcs[id];
			const entry: PreviewNpcEntry = {
				x: coordinate(action.position.x),
				y: coordinate(action.position.y),
				characterId: old?.characterId ?? ''
			};
			const facing = facingOf(action.faceDirection) ?? old?.faceDirection;
			if (facing) entry.faceDirection = facing;
			positions.npcs[id] = entry;
			return;
		}
		case 'setNpcDirectionAction': {
			const id = npcIdOf(action);
			const facing = facingOf(action.direction);
			if (!id || !facing) return;
			positions.npcs[id] = { ...(positions.npcs[id] ?? { characterId: '' }), faceDirection: facing };
			return;
		}
		case 'movePlayerAction': {
			const position = isRecord(action.position) ? action.position : undefined;
			const facing = facingOf(action.faceDirection);
			if (!position && !facing) return;
			const old = positions.player ?? {};
			const player: NonNullable<PreviewPositions['player']> = {
				x: position ? coordinate(position.x) : old.x,
				y: position ? coordinate(position.y) : old.y
			};
			const faceDirection = facing ?? old.faceDirection;
			if (faceDirection) player.faceDirection = faceDirection;
			positions.player = player;
			return;
		}
		case 'setPlayerDirectionAction': {
			const facing = facingOf(action.direction);
			if (!facing) return;
			positions.player = { ...(positions.player ?? {}), faceDirection: facing };
			return;
		}
	}
}

/** Whether the list holds the action at any depth. */
function holds(list: readonly ActionEntry[], actionId: string): boolean {
	return !!actionId && !!findActionParent(list, actionId);
}

interface Replay {
	targetId: string | null;
	conditionalId: string;
	positions: PreviewPositions;
	storyEvents: readonly StoryEvent[];
	visited: Set<string>;
	includeTarget: boolean;
}

/** Replays an event's whole list in place of the action that adds it, once per replay. */
function replayEvent(replay: Replay, storyEventId: unknown): void {
	const event = eventById(replay.storyEvents, storyEventId);
	if (!event || replay.visited.has(event.id)) return;
	replay.visited.add(event.id);
	replayActionsUntil(
		listOf(event.actions),
		null,
		'',
		replay.positions,
		replay.storyEvents,
		replay.visited,
		false
	);
}

function applyPreceding(replay: Replay, action: ActionEntry): void {
	if (!isConditionalAction(action) && action.type === 'addStoryEventAction') {
		const trigger = action.triggerType;
		if (trigger === undefined || trigger === null || trigger === 'no-trigger')
			replayEvent(replay, action.storyEventId);
		return;
	}
	applyPreviewAction(replay.positions, action);
}

function applyTarget(replay: Replay, action: ActionEntry): void {
	if (!isConditionalAction(action) && action.type === 'addStoryEventAction')
		replayEvent(replay, action.storyEventId);
	else applyPreviewAction(replay.positions, action);
}

/**
 * Goes through a conditional that leads to the target: its actions before the target apply, and of
 * its nested conditionals only the one that holds the target is entered.
 */
function replayInside(replay: Replay, actions: readonly ActionEntry[]): void {
	for (const action of actions) {
		if (!action) continue;
		if (action.id === replay.targetId) {
			if (replay.includeTarget) applyTarget(replay, action);
			return;
		}
		if (isConditionalAction(action)) {
			if (replay.targetId && holds(action.actions, replay.targetId))
				return replayInside(replay, action.actions);
			continue;
		}
		applyPreceding(replay, action);
	}
}

/**
 * Replays a list up to the target action (the whole list without one) into `positions`. A
 * conditional is entered only when it leads to the target (the one named by `conditionalId`, or
 * one that holds it further down); the replay ends with it. Other conditionals are skipped.
 * Untriggered add-event actions before the target replay their event's list in place, each event
 * once per `visited` set; the target itself, when included, replays its event whatever the trigger.
 */
export function replayActionsUntil(
	actions: readonly ActionEntry[],
	targetId: string | null,
	conditionalId: string | undefined,
	positions: PreviewPositions,
	storyEvents: readonly StoryEvent[],
	visited: Set<string> = new Set(),
	includeTarget = false
): PreviewPositions {
	const replay: Replay = {
		targetId,
		conditionalId: conditionalId ?? '',
		positions,
		storyEvents,
		visited,
		includeTarget
	};
	for (const action of actions ?? []) {
		if (!action) continue;
		if (targetId && action.id === targetId) {
			if (includeTarget) applyTarget(replay, action);
			break;
		}
		if (isConditionalAction(action)) {
			const leads =
				!!targetId &&
				((!!replay.conditionalId && action.id === replay.conditionalId) || holds(action.actions, targetId));
			if (!leads) continue;
			replayInside(replay, action.actions);
			break;
		}
		applyPreceding(replay, action);
	}
	return positions;
}

/** The list to start from: the start list, or the source event's list (undefined when it is gone). */
function sourceList(
	trail: BreadcrumbPath,
	startList: readonly ActionEntry[],
	storyEvents: readonly StoryEvent[]
): readonly ActionEntry[] | undefined {
	if (trail.source.type === 'start') return startList;
	const event = eventById(storyEvents, trail.source.eventId);
	return event ? listOf(event.actions) : undefined;
}

/** The lists of a trail, each with the action to stop at; empty when the source event is gone. */
export function breadcrumbActionLevels(
	trail: BreadcrumbPath,
	startList: readonly ActionEntry[],
	storyEvents: readonly StoryEvent[],
	actionId: string,
	conditionalId: string | undefined
): PreviewLevel[] {
	let current = sourceList(trail, startList, storyEvents);
	if (!current) return [];
	const levels: PreviewLevel[] = [];
	for (const segment of trail.segments) {
		const found = findActionParent(current, segment.actionId);
		const level: PreviewLevel = { actions: [...current], targetActionId: segment.actionId };
		if (found?.conditionalId) level.conditionalId = found.conditionalId;
		levels.push(level);
		const action = found?.action;
		const next =
			action && !isConditionalAction(action) && action.type === 'addStoryEventAction'
				? eventById(storyEvents, action.storyEventId)
				: undefined;
		if (!next) break;
		current = listOf(next.actions);
	}
	const last: PreviewLevel = { actions: [...current], targetActionId: actionId };
	if (conditionalId) last.conditionalId = conditionalId;
	levels.push(last);
	return levels;
}

function isMissing(value: unknown): boolean {
	return value === undefined || value === null || value === '';
}

/** Fills in what `into` lacks from `from`; what `into` knows stays. */
function fillIn<T extends Record<string, unknown>>(into: T, from: T): T {
	const result = { ...into } as Record<string, unknown>;
	for (const key of ['x', 'y', 'characterId', 'faceDirection']) {
		if (isMissing(result[key]) && !isMissing(from[key])) result[key] = from[key];
	}
	return result as T;
}

/** Merges an outer level's positions under the inner ones already merged. */
function mergeOuter(merged: PreviewPositions, outer: PreviewPositions): void {
	for (const [id, entry] of Object.entries(outer.npcs)) {
		const known = merged.npcs[id];
		merged.npcs[id] = known
			? fillIn(known as Record<string, unknown>, entry as Record<string, unknown>)
			: { ...entry };
	}
	if (outer.player) {
		merged.player = merged.player
			? fillIn(merged.player as Record<string, unknown>, outer.player as Record<string, unknown>)
			: { ...outer.player };
	}
}

/**
 * Positions at an action. With a trail each of its lists is replayed on its own and the results are
 * merged, the inner lists winning; without one, the start list (or else the first event that holds
 * the action) is replayed up to it.
 */
export function computePreviewPositions(
	trail: BreadcrumbPath | null,
	startList: readonly ActionEntry[],
	storyEvents: readonly StoryEvent[],
	actionId: string,
	conditionalId: string | undefined,
	includeTarget: boolean
): PreviewPositions {
	const starts = listOf(startList);
	const events = Array.isArray(storyEvents) ? storyEvents : [];
	if (trail) {
		const levels = breadcrumbActionLevels(trail, starts, events, actionId, conditionalId);
		const merged = emptyPreviewPositions();
		for (let index = levels.length - 1; index >= 0; index--) {
			const level = levels[index];
			const include = index === levels.length - 1 && includeTarget;
			const positions = replayActionsUntil(
				level.actions,
				level.targetActionId,
				level.conditionalId,
				emptyPreviewPositions(),
				events,
				new Set(),
				include
			);
			mergeOuter(merged, positions);
		}
		return merged;
	}
	const list = holds(starts, actionId)
		? starts
		: events.map((event) => listOf(event?.actions)).find((actions) => holds(actions, actionId));
	if (!list) return emptyPreviewPositions();
	return replayActionsUntil(
		list,
		actionId,
		conditionalId,
		emptyPreviewPositions(),
		events,
		new Set(),
		includeTarget
	);
}

/** Positions with the action's own effect. */
export function previewPositionsAtAction(
	trail: BreadcrumbPath | null,
	startList: readonly ActionEntry[],
	storyEvents: readonly StoryEvent[],
	actionId: string,
	conditionalId: string | undefined
): PreviewPositions {
	return computePreviewPositions(trail, startList, storyEvents, actionId, conditionalId, true);
}

/** An NPC's entry just before the action (its own effect excluded). */
export function previewPositionBeforeAction(
	trail: BreadcrumbPath | null,
	startList: readonly ActionEntry[],
	storyEvents: readonly StoryEvent[],
	actionId: string,
	conditionalId: string | undefined,
	npcInstanceId: string
): PreviewNpcEntry | undefined {
	return computePreviewPositions(trail, startList, storyEvents, actionId, conditionalId, false).npcs[
		npcInstanceId
	];
}

/** Positions after a map's whole start list, following its untriggered add-event actions. */
export function previewPositionsForMap(
	startList: readonly ActionEntry[],
	storyEvents: readonly StoryEvent[]
): PreviewPositions {
	const events = Array.isArray(storyEvents) ? storyEvents : [];
	return replayActionsUntil(listOf(startList), null, '', emptyPreviewPositions(), events, new Set(), false);
}
