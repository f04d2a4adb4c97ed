/**
 * How the NPC actions play: spawning and despawning, visibility, scripted walks, routes, chasing,
 * animations and facing. An NPC is addressed by the in-game character id of the Spawn NPC action
 * that made it; one that is not in the scene leaves the game unchanged.
 */
import { get } from 'svelte/store';
import { characters, inGameCharacters, type Character } from '$model';
import { sceneSeams } from '../../scene-seams';
import type { ActionExecute } from '../execute-seams';
import { applyMovementAnimations, playOneShot } from './player';
import {
	booleanOr,
	faceAfterMove,
	findNpc,
	npcOrEnd,
	numberOr,
	onDestroyed,
	pointOrNone,
	speedMultiplierOf,
	stringOrNone,
	type Point
} from './shared';

export const spawnNpc: ActionExecute = (action, context) => {
	const { scene, endAction } = context;
	if (!scene) {
		endAction({});
		return;
	}
	const inGameCharacterId = stringOrNone(action.inGameCharacterId);
	if (inGameCharacterId && findNpc(context, inGameCharacterId)) {
		console.warn('Actor already in game.');
		endAction({});
		return;
	}
	const characterId = stringOrNone(action.characterId);
	const character = characterId
		? (get(characters) ?? []).find((entry: Character) => entry?.id === characterId)
		: undefined;
	if (!character || !inGameCharacterId || !characterId) {
		console.warn('Cannot spawn actor, missing parameters');
		endAction({});
		return;
	}
	const position = (action.position ?? {}) as { x?: unknown; y?: unknown };
	const npc = sceneSeams.actors.createNpc(
		scene,
		numberOr(position.x, 0),
		numberOr(position.y, 0),
		inGameCharacterId,
		character.animationSet
	);
	scene.addNPC(npc);
	faceAfterMove(npc, action.faceDirection);
	inGameCharacters.add(inGameCharacterId, characterId, String(action.id ?? ''));
	endAction({});
};

export const despawnNpc: ActionExecute = (action, { scene, endAction }) => {
	const id = stringOrNone(action.inGameCharacterId);
	if (!id) console.warn('No NPC specified for despawn');
	else if (!scene) console.warn('Cannot despawn NPC, no active scene');
	else {
		scene.removeNPC(id);
		inGameCharacters.remove(id);
	}
	endAction({});
};

export const setNpcVisibility: ActionExecute = (action, context) => {
	const npc = npcOrEnd(context, action.inGameCharacterId, 'No NPC specified for Set NPC visibility');
	if (!npc) return;
	switch (action.mode) {
		case 'hide':
			npc.setVisible(false);
			break;
		case 'toggle':
			npc.setVisible(!npc.visible);
			break;
		case 'set-opacity': {
			// Opacity 0 is a value (the NPC is hidden), not a missing one.
			const opacity = numberOr(action.opacity, 1);
			npc.setAlpha(opacity);
			npc.setVisible(opacity > 0);
			break;
		}
		default:
			npc.setVisible(true);
			npc.setAlpha(1);
	}
	context.endAction({});
};

export const moveNpc: ActionExecute = (action, context) => {
	const { endAction } = context;
	const id = stringOrNone(action.inGameCharacterId);
	const position = pointOrNone(action.position);
	if (!id || !position) {
		console.warn('Missing config for Move NPC');
		endAction({});
		return;
	}
	const npc = findNpc(context, id);
	if (!npc) {
		console.warn(`NPC ${id} not found`);
		endAction({});
		return;
	}
	if (booleanOr(action.instant, false)) {
		npc.setPosition(position.x, position.y);
		faceAfterMove(npc, action.faceDirection);
		endAction({});
		return;
	}

	const speedBefore = npc.speed;
	npc.speed = speedBefore * speedMultiplierOf(action.speedMultiplier);
	const wait = booleanOr(action.waitForCompletion, true);
	// An NPC despawned on the way never arrives: its walk is over all the same.
	const unhook = onDestroyed(npc, () => endAction({}));
	const arrived = () => {
		unhook();
		npc.speed = speedBefore;
		faceAfterMove(npc, action.faceDirection);
		endAction({});
	};
	if (!wait) endAction({});
	npc.walkTo([position], arrived).catch((error: unknown) => {
		console.warn('[actions] Move NPC failed', error);
		unhook();
		npc.speed = speedBefore;
		endAction({});
	});
};

export const setNpcMovementRoute: ActionExecute = (action, context) => {
	const npc = npcOrEnd(context, action.inGameCharacterId, 'No NPC specified for Set NPC movement route');
	if (!npc) return;
	const { endAction } = context;
	if (action.mode === 'stop') {
		npc.stopPatrol();
		endAction({});
		return;
	}
	const path = (Array.isArray(action.path) ? action.path : [])
		.map(pointOrNone)
		.filter((point): point is Point => !!point);
	if (path.length === 0) {
		console.warn('No path provided for NPC movement route');
		endAction({});
		return;
	}
	// The route's speed stays after it, as a chase's does.
	npc.speed = npc.speed * speedMultiplierOf(action.speedMultiplier);
	const repeat = booleanOr(action.repeat, true);
	if (booleanOr(action.waitForCompletion, false) && !repeat) {
		npc.startPatrol(path, { repeat, onComplete: () => endAction({}) });
		return;
	}
	npc.startPatrol(path, { repeat });
	endAction({});
};

export const setNpcChasePlayer: ActionExecute = (action, context) => {
	const npc = npcOrEnd(context, action.inGameCharacterId, 'No NPC specified for Set NPC chase player');
	if (!npc) return;
	const chase = () => {
		// Kept as it is: every start multiplies the speed the NPC has now.
		npc.speed = npc.speed * speedMultiplierOf(action.speedMultiplier);
		npc.startChase();
	};
	if (action.mode === 'stop') npc.stopChase();
	else if (action.mode === 'toggle') {
		if (npc.isChasing) npc.stopChase();
		else chase();
	} else chase();
	context.endAction({});
};

export const setNpcMovementAnimations: ActionExecute = (action, context) => {
	const set = (action.animationSet ?? {}) as { inGameCharacterId?: unknown; animations?: unknown };
	const npc = npcOrEnd(context, set.inGameCharacterId, 'No NPC specified for Set NPC movement animations');
	if (!npc) return;
	const animations = set.animations && typeof set.animations === 'object' ? set.animations : {};
	applyMovementAnimations(npc, animations as Record<string, unknown>);
	context.endAction({});
};

export const playNpcAnimation: ActionExecute = (action, context) => {
	const animation = (action.animation ?? {}) as { inGameCharacterId?: unknown; animationId?: unknown };
	const id = stringOrNone(animation.inGameCharacterId);
	const animationId = stringOrNone(animation.animationId);
	if (!id || !animationId) {
		context.endAction({});
		return;
	}
	const npc = findNpc(context, id);
	if (!npc) {
		console.warn(`NPC ${id} not found`);
		context.endAction({});
		return;
	}
	return playOneShot(npc, animationId, booleanOr(action.waitForCompletion, true), context.endAction);
};

export const setNpcDirection: ActionExecute = (action, context) => {
	const npc = npcOrEnd(context, action.inGameCharacterId, 'No NPC specified for Set NPC direction');
	if (!npc) return;
	npc.setDirection(stringOrNone(action.direction) ?? 'down');
	context.endAction({});
};
