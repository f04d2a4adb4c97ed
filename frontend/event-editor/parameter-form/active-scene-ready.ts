/**
 * Whether the active map's scene has been created. What an NPC or image select offers is read
 * from the scene's map once it exists; a page opened straight on an action is shown before the
 * game has created the scene, so the selects read again when it appears. The scene announces no
 * store, hence the short poll while it is missing.
 */
import { derived } from 'svelte/store';
import { activeMap } from '$model';

const pollInterval = 100;

export const activeSceneReady = derived(
	activeMap,
	(mapId, set) => {
		if (!mapId) {
			set(false);
			return;
		}
		if (activeMap.scene) {
			set(true);
			return;
		}
		set(false);
		const timer = setInterval(() => {
			if (!activeMap.scene) return;
			clearInterval(timer);
			set(true);
		}, pollInterval);
		return () => clearInterval(timer);
	},
	false
);
