/**
 * Picking points by clicking the map: the position and path inputs share the one pick callback of
 * the map editor, so starting one replaces another's, and each shows its click-in-map state while
 * any of them picks.
 */
import { get } from 'svelte/store';
import { getPositionCallback, type MapPoint } from '$map-editor/editor-stores';

export type PickCallback = (point: MapPoint) => void;

export function startPicking(callback: PickCallback): void {
	getPositionCallback.set(callback);
}

/** Clears the pick callback when it is still the given one (another input may have taken over). */
export function stopPicking(callback: PickCallback | null): void {
	if (callback && get(getPositionCallback) === callback) getPositionCallback.set(null);
}

export { getPositionCallback };
