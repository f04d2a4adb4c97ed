/**
 * The map editor's side of the game container's seams: the zoom its editor overlays scale with,
 * and whether a position or an area is being picked on the map (a crosshair over the game).
 */
import { derived } from 'svelte/store';
import { installContainerSeams } from '$runtime/game-container/container-seams';
import { getPositionCallback, mapPointerCallbacks, mapZoom } from './editor-stores';

export function installMapEditorContainerSeams(): () => void {
	return installContainerSeams({
		mapZoom,
		pickingOnMap: derived(
			[getPositionCallback, mapPointerCallbacks],
			([position, pointer]) => position !== null || pointer !== null
		)
	});
}
