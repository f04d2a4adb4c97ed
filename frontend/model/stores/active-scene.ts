import { get, writable } from 'svelte/store';
import { gameHandle, type MapSceneHandle } from '../game-handle';

/** Id of the active map, or null. `activeMap` wraps this store. */
export const activeMapId = writable<string | null>(null);

/** The game's scene of the active map, when it exists and has been created. */
export function activeScene(): MapSceneHandle | null {
	const id = get(activeMapId);
	if (!id) return null;
	const scene = gameHandle().getScene(id);
	return scene?.sceneCreated ? scene : null;
}
