/**
 * Rebuilding a map from its snapshot when its scene is created in a play mode: the NPCs that were
 * spawned and the event triggers that were placed come back through the same routines as the
 * Spawn NPC and Add event actions, the triggers keep their play counts, and a map being loaded
 * from a save puts the player where it was saved. The map's initial actions do not run again.
 */
import { get } from 'svelte/store';
import type { MapSnapshot } from '$model';
import { getActionDefinition } from '../actions/registry';
import type { Action, ActionContext } from '../actions/types';
import type { MapScene } from '../map-scene';
import type { StoryGame } from '../story-game';
import { pendingSaveRecord } from './save-game';

function play(action: Action, context: ActionContext): unknown {
	const definition = getActionDefinition(action.type);
	if (!definition) {
		console.warn('[saves] No action to restore with:', action.type);
		return undefined;
	}
	try {
		return definition.execute(action, context);
	} catch (error) {
		console.warn('[saves] Could not restore', action.type, error);
		return undefined;
	}
}

export async function restoreMapFromSnapshot(scene: MapScene, snapshot: MapSnapshot): Promise<void> {
	// Read at once: the load clears the pending record soon after the scene has been created.
	const pending = get(pendingSaveRecord);
	const mapId = scene.map?.id ?? scene.scene.key;
	const context: ActionContext = {
		game: scene.game as StoryGame,
		scene,
		player: scene.player,
		endAction: () => {}
	};

	for (const npc of Array.isArray(snapshot?.spawnedNPCs) ? snapshot.spawnedNPCs : []) {
		if (!npc) continue;
		play(
			{
				id: `restore-${npc.inGameCharacterId}`,
				type: 'spawnNPCAction',
				characterId: npc.characterId,
				inGameCharacterId: npc.inGameCharacterId,
				position: { x: npc.x, y: npc.y }
			},
			context
		);
	}

	const waiting: Promise<unknown>[] = [];
	for (const saved of Array.isArray(snapshot?.activeStoryEvents) ? snapshot.activeStoryEvents : []) {
		if (!saved?.actionParams || typeof saved.actionParams !== 'object') continue;
		// A save says where a trigger was placed, never which action runs: always the Add event one.
		const params = { ...saved.actionParams, type: 'addStoryEventAction' } as Action;
		const before = new Set(scene.inMapStoryEvents);
		const result = play(params, context);
		const setCount = () => {
			const placed = scene.inMapStoryEvents.find(
				(entry) => !before.has(entry) && entry.instanceId === saved.instanceId
			);
			if (placed) placed.playCount = saved.playCount ?? 0;
			return !!placed;
		};
		if (!setCount() && result instanceof Promise)
			waiting.push(
				result.then(setCount, (error) => console.warn('[saves] Could not restore an event', error))
			);
	}

	if (pending && pending.activeMapId === mapId && scene.player) {
		scene.player.setPosition(pending.playerPosition.x, pending.playerPosition.y);
	}
	await Promise.all(waiting);
}
