/**
 * Whether the active map's scene has been created. What an NPC or image select offers is read
 * from the scene's map once it exists; a page opened straight on an action is shown before the
 * game has created the scene, so the selects read again when a map scene announces its creation
 * (also after a game restart).
 */
import { derived } from 'svelte/store';
import { activeMap } from '$model';
import { mapScenesCreated } from '$runtime/game-stores';

export const activeSceneReady = derived(
	[activeMap, mapScenesCreated],
	([mapId]) => !!mapId && !!activeMap.scene
);
