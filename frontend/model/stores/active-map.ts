import { derived, get } from 'svelte/store';
import { gameHandle, isPlayMode, type MapSceneHandle } from '../game-handle';
import type { StoryMap } from '../map';
import { activeMapId, activeScene } from './active-scene';
import { clearInGameImages } from './in-game-images';
import { sceneSnapshots } from './scene-snapshots';
import { mapExists } from './story-maps';
import { currentStory, hasId, listIn, storyStore } from './story-store';

/** Local-storage key of the map last shown in the editor, scoped by the story's id when it has one. */
export function lastActiveMapKey(): string {
	const storyId = currentStory()?.metadata?.storyId;
	return typeof storyId === 'string' && storyId ? `${storyId}:lastActiveMapId` : 'lastActiveMapId';
}

function rememberMap(mapId: string): void {
	try {
		localStorage.setItem(lastActiveMapKey(), mapId);
	} catch (error) {
		console.warn('[model] Could not remember the active map', error);
	}
}

function getLastActiveMapId(): string | null {
	try {
		return localStorage.getItem(lastActiveMapKey());
	} catch {
		return null;
	}
}

/** Resolves with the scene once its create step has finished. */
export function waitForSceneCreated(scene: MapSceneHandle): Promise<MapSceneHandle> {
	if (scene.sceneCreated) return Promise.resolve(scene);
	return new Promise((resolve) => scene.events.once('scene-created', () => resolve(scene)));
}

/**
 * Shows the map's scene: starts it when no created scene is showing, otherwise asks the current
 * scene to switch to it. Resolves with the scene once created, or null when the game has none.
 */
export async function switchToScene(
	currentScene: MapSceneHandle | null,
	mapId: string
): Promise<MapSceneHandle | null> {
	const game = gameHandle();
	const target = game.getScene(mapId);
	if (!target) {
		console.warn('Scene never appeared in SceneManager:', mapId);
		return null;
	}
	if (!currentScene || !currentScene.sceneCreated) game.startScene(mapId);
	else if (currentScene !== target) currentScene.scene.switch(mapId);
	return waitForSceneCreated(target);
}

/**
 * Makes a map the active one, switching the running game to its scene; resolves with that scene.
 * With no game yet, or one still loading the story's files, the map is only made active (the game
 * starts on it) and the result is null.
 */
async function switchMap(mapId: string): Promise<MapSceneHandle | null> {
	const current = activeScene();
	if (!mapId || !mapExists(mapId)) return current;
	const game = gameHandle();
	if (game.mapScenesAdded && !game.mapScenesAdded()) {
		activeMapId.set(mapId);
		if (!isPlayMode(game.appMode())) rememberMap(mapId);
		return null;
	}
	const leaving = current && current.scene.key !== mapId ? current : null;
	if (leaving) clearInGameImages();
	const playing = isPlayMode(gameHandle().appMode());
	if (playing && leaving) await sceneSnapshots.snapshotScene(leaving);
	const scene = await switchToScene(current, mapId);
	if (!scene) {
		console.warn('Could not return switched map scene');
		return current;
	}
	activeMapId.set(mapId);
	if (!playing) rememberMap(mapId);
	return scene;
}

/** The record of the active map, or undefined. */
export const activeMapObj = derived([storyStore, activeMapId], ([story, id]) =>
	id ? listIn<StoryMap>(story, 'maps')?.find((map) => hasId(map, id)) : undefined
);

/** The id of the active map (or null), and the switching of the running game between maps. */
export const activeMap = {
	subscribe: activeMapId.subscribe,
	set: activeMapId.set,
	update: activeMapId.update,
	switchMap,
	switchToScene,
	/** The running game's created scene of the active map, or null. */
	get scene(): MapSceneHandle | null {
		return activeScene();
	},
	/** Sets the active map without remembering it. */
	setStartScene(mapId: string): void {
		activeMapId.set(mapId);
	},
	/** No active map; the remembered one stays. */
	clear(): void {
		activeMapId.set(null);
	},
	getLastActiveMapId,
	activeMapObj
};

/** The active map's record in the current story. */
export function currentActiveMap(): StoryMap | undefined {
	return get(activeMapObj);
}
