/**
 * Writing paint into one terrain layer of a map scene and redrawing it: autotile cells (one cell,
 * or a rectangle or ellipse over the grid captured at pointer-down) and tileset stamps.
 */
import { writable } from 'svelte/store';
import { isTilesetTileId, parseTerrainTileId, type Story, type TerrainCell, type TerrainLayer } from '$model';
import type { MapSceneLike } from '../scene-types';
import { rebuildTerrainLayer, updateTerrainAround } from '$runtime/terrain/terrain-layers';
import type { DrawMode } from '../map-editor-state.svelte';
import { deferRedraw } from '../commit-scene-map';
import { fillGridEllipse, fillGridRect, getGridCell, setGridCell } from './grid-functions';
import type { TerrainGrid } from '$model';

/** Id of the terrain layer the tile tools paint into ("" until the layer panel picks one). */
export const activeTerrainLayer = writable('');

export interface TilePoint {
	x: number;
	y: number;
}

/** The grid at pointer-down and the tile the shape starts from; null in point mode. */
export interface StartDrawData {
	startTerrainGrid: TerrainGrid | null;
	startTile: TilePoint | null;
}

export type PaintScene = Pick<MapSceneLike, 'map' | 'story' | 'tilemapLayers'> & Partial<MapSceneLike>;

export function findTerrainLayer(scene: { map?: { terrainLayers?: TerrainLayer[] } }, layerId: string) {
	return scene.map?.terrainLayers?.find((layer) => layer.id === layerId) ?? null;
}

/** Redraws a layer now, or once at the end of a stroke's undo or redo (`inReplayBatch`). */
function redraw(scene: PaintScene, layer: TerrainLayer, draw: () => void, cell: TilePoint | null): void {
	// A scene without a renderer (a bare test scene) keeps the data change only.
	if (!(scene as { sys?: unknown }).sys) return;
	// Only autotile cells are drawn in place; empty and tileset cells rebuild the layer.
	const inPlace = () => {
		const value = cell && getGridCell(cell.x, cell.y, layer.terrainGrid);
		return !!value && !isTilesetTileId(value);
	};
	if (deferRedraw(layer, () => rebuildTerrainLayer(scene as never, layer), cell ? { draw, inPlace } : null))
		return;
	try {
		draw();
	} catch (error) {
		console.error('[map-editor] Could not redraw the terrain', error);
	}
}

/**
 * Redraws one cell of the layer from what the grid holds: around the cell when it holds an
 * autotile, else the whole layer (inside a replay, each layer once at its end).
 */
export function redrawTerrainCell(scene: PaintScene, layer: TerrainLayer, tile: TilePoint): void {
	redraw(
		scene,
		layer,
		() => {
			const value = getGridCell(tile.x, tile.y, layer.terrainGrid);
			if (value && !isTilesetTileId(value)) updateTerrainAround(scene as never, layer, tile, value);
			else rebuildTerrainLayer(scene as never, layer);
		},
		tile
	);
}

/** Writes a cell or a shape of cells into the layer, then redraws the layer (a cell: only around it). */
export function applyTerrainPaint(
	scene: PaintScene,
	layerId: string,
	tile: TilePoint,
	value: TerrainCell | null,
	drawMode: DrawMode,
	startDrawData: StartDrawData | null
): void {
	const layer = findTerrainLayer(scene, layerId);
	if (!layer) return;
	if (drawMode === 'point') {
		layer.terrainGrid = setGridCell(tile.x, tile.y, layer.terrainGrid, value);
		// Deferred, the cell is drawn from what the grid holds by then.
		redraw(
			scene,
			layer,
			() => updateTerrainAround(scene as never, layer, tile, getGridCell(tile.x, tile.y, layer.terrainGrid)),
			tile
		);
		return;
	}
	const start = startDrawData?.startTile;
	const grid = startDrawData?.startTerrainGrid;
	if (!start || !grid) return;
	const fill = drawMode === 'ellipse' ? fillGridEllipse : fillGridRect;
	layer.terrainGrid = fill(start.x, start.y, tile.x, tile.y, grid, value);
	redraw(scene, layer, () => rebuildTerrainLayer(scene as never, layer), null);
}

/** Writes the rows of a stamp with its top-left at `startTile` (null deletes), then rebuilds the layer. */
export function applyStampTiles(
	scene: PaintScene,
	layerId: string,
	startTile: TilePoint,
	rows: (TerrainCell | null)[][] | null | undefined
): void {
	const layer = findTerrainLayer(scene, layerId);
	if (!layer || !rows) return;
	rows.forEach((row, r) =>
		row.forEach((cell, c) => {
			layer.terrainGrid = setGridCell(startTile.x + c, startTile.y + r, layer.terrainGrid, cell ?? null);
		})
	);
	redraw(scene, layer, () => rebuildTerrainLayer(scene as never, layer), null);
}

/** The tile size of the tileset or autotile a cell value draws from, or null when unknown. */
export function paintTileSize(story: Story | undefined, value: TerrainCell): number | null {
	if (isTilesetTileId(value)) {
		const { tilesetId } = parseTerrainTileId(value);
		return story?.terrainTilesets?.find((tileset) => tileset.id === tilesetId)?.tileSize ?? null;
	}
	return story?.terrains?.find((terrain) => terrain.id === value)?.tileSize ?? null;
}

/**
 * The line to show when a paint's tiles are cut at another size than the map's (the renderer would
 * cut the wrong tiles), else null. Paint from an unknown source is left to the renderer.
 */
export function tileSizeMismatch(
	story: Story | undefined,
	mapTileSize: number | undefined,
	values: Iterable<TerrainCell | null>
): string | null {
	for (const value of values) {
		if (!value) continue;
		const size = paintTileSize(story, value);
		if (size && mapTileSize && size !== mapTileSize)
			return `These tiles are ${size} px but the map's tiles are ${mapTileSize} px: they cannot be painted here.`;
	}
	return null;
}
