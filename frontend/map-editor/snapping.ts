/**
 * Turning pointer positions into map positions: the placement rule (map objects, area stamps, the
 * indicator), the grid-point rule (collision corners, picked points) and tile cells.
 */
import { get } from 'svelte/store';
import { gridSize, snapToGrid, type MapPoint } from './editor-stores';
import { mapEditorState } from './map-editor-state.svelte';

/** What snapping reads of a pointer: its world position. */
export interface WorldPointer {
	worldX: number;
	worldY: number;
}

/** What snapping reads of a scene: the map's tile size. */
export interface TileSized {
	map?: { tileSize?: number } | null;
}

/** The snap size in use: a size that is not a positive finite number snaps as 1. */
export function usableGridSize(size: unknown): number {
	return typeof size === 'number' && Number.isFinite(size) && size > 0 ? size : 1;
}

function tileSizeOf(scene: TileSized): number {
	const size = scene.map?.tileSize;
	return typeof size === 'number' && Number.isFinite(size) ? size : 0;
}

const tileTools = new Set(['tileDraw', 'tileErase']);

/** The placement point: snapped to the grid plus half a tile, except for the tile tools. */
export function snapPlacementPosition(pointer: WorldPointer, scene: TileSized): MapPoint {
	const point = { x: pointer.worldX, y: pointer.worldY };
	if (!get(snapToGrid) || tileTools.has(mapEditorState.mapTool)) return point;
	const size = usableGridSize(get(gridSize));
	const half = tileSizeOf(scene) / 2;
	return {
		x: Math.floor(point.x / size) * size + half,
		y: Math.floor(point.y / size) * size + half
	};
}

/** The nearest grid point (halves upward), or the raw point when snapping is off. */
export function snapGridPoint(pointer: WorldPointer, _scene?: TileSized): MapPoint {
	const point = { x: pointer.worldX, y: pointer.worldY };
	if (!get(snapToGrid)) return point;
	const size = usableGridSize(get(gridSize));
	return {
		x: Math.floor(point.x / size + 0.5) * size,
		y: Math.floor(point.y / size + 0.5) * size
	};
}

export function worldToTile(scene: TileSized, point: MapPoint): MapPoint {
	const size = tileSizeOf(scene);
	return { x: Math.floor(point.x / size), y: Math.floor(point.y / size) };
}

export function pointerToTile(pointer: WorldPointer, scene: TileSized): MapPoint {
	return worldToTile(scene, snapPlacementPosition(pointer, scene));
}

let lastPoint: MapPoint | null = null;

/** True when the point differs from the one given last time (one memory for the whole page). */
export function isNewPointerTile(point: MapPoint): boolean {
	if (lastPoint && lastPoint.x === point.x && lastPoint.y === point.y) return false;
	lastPoint = { x: point.x, y: point.y };
	return true;
}

/** Forgets the remembered point (tests). */
export function resetPointerTileMemory(): void {
	lastPoint = null;
}
