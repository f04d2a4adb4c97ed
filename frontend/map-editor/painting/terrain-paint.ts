/**
 * Writing paint into one terrain layer of a map scene and redrawing it in place: autotile cells,
 * tileset stamps and erases (and a rectangle or ellipse over the grid captured at pointer-down).
 */
import { writable } from 'svelte/store';
import { isTilesetTileId, parseTerrainTileId, type Story, type TerrainCell, type TerrainLayer } from '$model';
import type { MapSceneLike } from '../scene-types';
import { rebuildTerrainLayer, updateTerrainCells } from '$runtime/terrain/terrain-layers';
import type { DrawMode } from '../map-editor-state.svelte';
import { deferRedraw } from '../commit-scene-map';
import { fillGridEllipse, fillGridRect, setGridCell } from './grid-functions';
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

/**
 * Redraws painted cells of a layer in place (their neighbours' autotile variants included), at
 * once, or inside a replay once for the whole replay.
 */
export function redrawTerrainCells(
	scene: PaintScene,
	layer: TerrainLayer,
	cells: readonly TilePoint[]
): void {
	// A scene without a renderer (a bare test scene) keeps the data change only.
	if (!(scene as { sys?: unknown }).sys || cells.length === 0) return;
	const draw = (all: readonly TilePoint[]) => {
		try {
			updateTerrainCells(scene as never, layer, all);
		} catch (error) {
			console.error('[map-editor] Could not redraw the terrain', error);
		}
	};
	if (!deferRedraw(layer, cells, draw)) draw(cells);
}

/**
 * Writes a cell or a shape of cells into the layer, then redraws: a cell in place; a shape, which
 * may have taken back cells of an earlier shape of the same drag, by building the layer again.
 */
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
		redrawTerrainCells(scene, layer, [tile]);
		return;
	}
	const start = startDrawData?.startTile;
	const grid = startDrawData?.startTerrainGrid;
	if (!start || !grid) return;
	const fill = drawMode === 'ellipse' ? fillGridEllipse : fillGridRect;
	layer.terrainGrid = fill(start.x, start.y, tile.x, tile.y, grid, value);
	if ((scene as { sys?: unknown }).sys) rebuildTerrainLayer(scene as never, layer);
}

/** Writes the rows of a stamp with its top-left at `startTile` (null deletes), then redraws them in place. */
export function applyStampTiles(
	scene: PaintScene,
	layerId: string,
	startTile: TilePoint,
	rows: (TerrainCell | null)[][] | null | undefined
): void {
	const layer = findTerrainLayer(scene, layerId);
	if (!layer || !rows) return;
	const cells: TilePoint[] = [];
	rows.forEach((row, r) =>
		row.forEach((cell, c) => {
			const at = { x: startTile.x + c, y: startTile.y + r };
			layer.terrainGrid = setGridCell(at.x, at.y, layer.terrainGrid, cell ?? null);
			cells.push(at);
		})
	);
	redrawTerrainCells(scene, layer, cells);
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
