/**
 * The viewport's settings: the persisted editor zoom, the snap grid, and the callbacks through
 * which the event editor's pickers borrow the map's pointer.
 */
import { writable } from 'svelte/store';
import { createPersistedStore } from './persisted-store';

/** A zoom factor the editor can use: a finite number above 0. */
export function isUsableZoom(value: unknown): value is number {
	return typeof value === 'number' && Number.isFinite(value) && value > 0;
}

/** Editor zoom as a factor of the scene's `CAMERA_ZOOM`; a stored value that is no usable zoom is ignored. */
export const mapZoom = createPersistedStore<number>('mapZoom', 1, isUsableZoom);

export const snapToGrid = writable(true);

/** Snap grid size in world pixels. */
export const gridSize = writable(4);

/** Visibility of the grid overlay ("Show grid"). */
export const showSnapGrid = writable(true);

export interface MapPoint {
	x: number;
	y: number;
}

/** Called with the snapped point after a left release on the map (position and path pickers). */
export const getPositionCallback = writable<((point: MapPoint) => void) | null>(null);

/** Each answers true when it consumed the event; consulted only while the tool is "pickArea". */
export interface MapPointerCallbacks {
	onPointerDown?(point: MapPoint): boolean | void;
	onPointerMove?(point: MapPoint): boolean | void;
	onPointerUp?(point: MapPoint): boolean | void;
}

export const mapPointerCallbacks = writable<MapPointerCallbacks | null>(null);
