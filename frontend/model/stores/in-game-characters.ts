import { get, writable } from 'svelte/store';
import { isConditionalAction, type Action } from '../actions';
import { flattenActions, type StoryMap } from '../map';
import { activeMapId, activeScene } from './active-scene';
import { currentStory, hasId, listIn } from './story-store';

/** A spawned NPC of the running game. */
export interface InGameCharacter {
	/** The in-game character id actions address it by. */
	id: string;
	/** The Character id. */
	character: string;
	fromActionId: string;
}

/** A spawn action of the active map, as an NPC that can be in the map. */
export interface InMapCharacter extends InGameCharacter {
	action: Action;
}

const spawned = writable<InGameCharacter[]>([]);

export const inGameCharacters = {
	subscribe: spawned.subscribe,
	set: spawned.set,
	add(id: string, characterId: string, fromActionId: string): void {
		spawned.update((list) => [...list, { id, character: characterId, fromActionId }]);
	},
	remove(id: string): void {
		spawned.update((list) => list.filter((entry) => entry.id !== id));
	},
	/**
	 * The NPCs the active map's spawn actions place (read from the map, not from the spawned list);
	 * empty while no map scene is active.
	 */
	getAllInMap(): InMapCharacter[] {
		if (!activeScene()) return [];
		const id = get(activeMapId);
		const map = listIn<StoryMap>(currentStory(), 'maps')?.find((entry) => hasId(entry, id ?? ''));
		const result: InMapCharacter[] = [];
		for (const entry of flattenActions(map)) {
			if (isConditionalAction(entry) || entry?.type !== 'spawnNPCAction') continue;
			const action = entry as Action;
			const inGameCharacterId = action.inGameCharacterId;
			const characterId = action.characterId;
			if (typeof inGameCharacterId !== 'string' || !inGameCharacterId) continue;
			if (typeof characterId !== 'string' || !characterId) continue;
			result.push({ id: inGameCharacterId, character: characterId, fromActionId: action.id, action });
		}
		return result;
	},
	getAllIds(): string[] {
		return inGameCharacters.getAllInMap().map((entry) => entry.id);
	}
};
