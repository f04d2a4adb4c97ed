/**
 * The computation behind a terrain layer's tilemap, apart from the game framework: the extent of
 * a sparse grid, what each cell draws, the full grids of tile numbers and autotile variants, and
 * the small patch that painting one cell needs.
 */
import { isTilesetTileId, parseTerrainTileId, type TerrainGrid } from '$model/map';
import { fallbackTile, variantAt } from './autotile';

export const fallbackTerrainKey = 'fallback-terrain';
export const fallbackTilesetKey = 'fallback-tileset';

/** Where a layer's grid lies: its size in tiles and the shift of grid cells to tilemap tiles. */
export interface TerrainExtent {
	mapWidth: number;
	mapHeight: number;
	shiftOriginX: number;
	shiftOriginY: number;
}

function integerKey(key: string): number | null {
	const n = Number(key);
	return key.trim() !== '' && Number.isInteger(n) ? n : null;
}

/**
 * The extent of a grid. Empty column objects count for the columns; a grid without any cell has
 * no extent (0 x 0).
 */
export function terrainGridExtent(grid: TerrainGrid | null | undefined): TerrainExtent {
	let minX = Infinity;
	let maxX = -Infinity;
	let minY = Infinity;
	let maxY = -Infinity;
	for (const [columnKey, column] of Object.entries(grid ?? {})) {
		const x = integerKey(columnKey);
		if (x === null) continue;
		if (x < minX) minX = x;
		if (x > maxX) maxX = x;
		for (const rowKey of Object.keys(column ?? {})) {
			const y = integerKey(rowKey);
			if (y === null) continue;
			if (y < minY) minY = y;
			if (y > maxY) maxY = y;
		}
	}
	if (minY === Infinity || minX === Infinity)
		return { mapWidth: 0, mapHeight: 0, shiftOriginX: 0, shiftOriginY: 0 };
	// 0 - min, not -min: a shift of -0 would show up in positions and comparisons.
	return {
		mapWidth: maxX + 1 - minX,
		mapHeight: maxY + 1 - minY,
		shiftOriginX: 0 - minX,
		shiftOriginY: 0 - minY
	};
}

/** The cut of a loaded tileset texture, in whole tiles. */
export interface TilesetSheet {
	columns: number;
	rows: number;
}

/**
 * What a layer can draw with: the tilesets (index 0 is "fallback-tileset", then the story's in
 * story order) and terrains (index 0 is "fallback-terrain", then the story's).
 */
export interface TerrainCatalog {
	tilesetIds: string[];
	terrainIds: string[];
	/** Sheet of each entry of `tilesetIds`; null when its texture is not loaded. */
	tilesetSheets: (TilesetSheet | null)[];
	tilesetIndex: Map<string, number>;
	terrainIndex: Map<string, number>;
}

export function makeTerrainCatalog(
	storyTilesetIds: readonly string[],
	storyTerrainIds: readonly string[],
	tilesetSheet: (id: string) => TilesetSheet | null
): TerrainCatalog {
	const tilesetIds = [fallbackTilesetKey, ...storyTilesetIds];
	const terrainIds = [fallbackTerrainKey, ...storyTerrainIds];
	const tilesetIndex = new Map<string, number>();
	const terrainIndex = new Map<string, number>();
	// The first of two equal ids wins, as a lookup by id in the story would.
	storyTilesetIds.forEach((id, i) => tilesetIndex.has(id) || tilesetIndex.set(id, i + 1));
	storyTerrainIds.forEach((id, i) => terrainIndex.has(id) || terrainIndex.set(id, i + 1));
	return {
		tilesetIds,
		terrainIds,
		tilesetSheets: [null, ...storyTilesetIds.map((id) => tilesetSheet(id))],
		tilesetIndex,
		terrainIndex
	};
}

export type CellClass =
	{ kind: 'empty' } | { kind: 'tile'; tileset: number; tile: number } | { kind: 'terrain'; terrain: number };

const empty: CellClass = { kind: 'empty' };
const missingTile: CellClass = { kind: 'tile', tileset: 0, tile: fallbackTile };

/**
 * What one cell draws. A tileset tile that cannot be drawn from its own sheet (the story lacks
 * the tileset, its texture did not load, the id does not parse, or the tile lies outside the
 * sheet) draws fallback tile 33; a terrain the story lacks draws from the fallback terrain.
 */
export function classifyTerrainCell(value: unknown, catalog: TerrainCatalog): CellClass {
	if (value === null || value === undefined || value === '') return empty;
	if (isTilesetTileId(value)) {
		const parsed = parseTerrainTileId(value);
		if (!parsed.valid) return missingTile;
		const index = catalog.tilesetIndex.get(parsed.tilesetId);
		const sheet = index === undefined ? null : catalog.tilesetSheets[index];
		if (index === undefined || !sheet) return missingTile;
		const tile = parsed.tileX + parsed.tileY * sheet.columns;
		if (!(tile >= 0 && tile < sheet.columns * sheet.rows)) return missingTile;
		return { kind: 'tile', tileset: index, tile };
	}
	return { kind: 'terrain', terrain: catalog.terrainIndex.get(String(value)) ?? 0 };
}

/** Row-major grids over the extent: per tileset its tile numbers, per terrain its variants (-1 none). */
export interface TerrainTileData {
	extent: TerrainExtent;
	tiles: Int32Array[];
	variants: Int32Array[];
}

/** Every tile number and variant of a layer, as a full build draws them. */
export function computeTerrainTiles(
	grid: TerrainGrid | null | undefined,
	catalog: TerrainCatalog
): TerrainTileData {
	const extent = terrainGridExtent(grid);
	const { mapWidth: width, mapHeight: height, shiftOriginX, shiftOriginY } = extent;
	const size = width * height;
	const tiles = catalog.tilesetIds.map(() => new Int32Array(size).fill(-1));
	const variants = catalog.terrainIds.map(() => new Int32Array(size).fill(-1));
	if (size === 0) return { extent, tiles, variants };
	const classes = new Int16Array(size).fill(-1);
	for (const [columnKey, column] of Object.entries(grid ?? {})) {
		const x = integerKey(columnKey);
		if (x === null || !column) continue;
		for (const [rowKey, value] of Object.entries(column)) {
			const y = integerKey(rowKey);
			if (y === null) continue;
			const cell = classifyTerrainCell(value, catalog);
			const i = x + shiftOriginX + (y + shiftOriginY) * width;
			if (cell.kind === 'tile') tiles[cell.tileset][i] = cell.tile;
			else if (cell.kind === 'terrain') classes[i] = cell.terrain;
		}
	}
	for (let i = 0; i < size; i++) {
		const cls = classes[i];
		if (cls >= 0) variants[cls][i] = variantAt(classes, width, height, i, cls);
	}
	return { extent, tiles, variants };
}

/** What painting one terrain cell changes: the 3 x 3 variants around it and the cell's tiles. */
export interface TerrainPatch {
	/** Tilemap position of the painted cell. */
	tileX: number;
	tileY: number;
	/** Per terrain of the catalog, the 3 x 3 variants (row-major) centred on the painted cell. */
	variants: Int32Array[];
	/** How many cells had their variant worked out again. */
	resolvedCells: number;
}

function cellAt(grid: TerrainGrid, x: number, y: number): unknown {
	return grid[String(x)]?.[String(y)];
}

/**
 * The in-place update after one cell (x, y) of the grid was set to `value`, or null when the
 * layer must be rebuilt instead: the value is not a terrain (a tileset tile, or erasing), or the
 * 5 x 5 window around the cell is not inside the extent. `extent` is the one the current tiles
 * were computed for: a painted cell inside it leaves it unchanged, and one outside it fails the
 * window test. A patch draws exactly what a rebuild would.
 */
export function terrainPatchAround(
	grid: TerrainGrid,
	extent: TerrainExtent,
	catalog: TerrainCatalog,
	x: number,
	y: number,
	value: unknown
): TerrainPatch | null {
	if (classifyTerrainCell(value, catalog).kind !== 'terrain') return null;
	const { mapWidth, mapHeight, shiftOriginX, shiftOriginY } = extent;
	if (
		x - 2 + shiftOriginX < 0 ||
		x + 2 + shiftOriginX > mapWidth ||
		y - 2 + shiftOriginY < 0 ||
		y + 2 + shiftOriginY > mapHeight
	)
		return null;
	const classes = new Int16Array(25).fill(-1);
	for (let wy = 0; wy < 5; wy++) {
		for (let wx = 0; wx < 5; wx++) {
			const cell = classifyTerrainCell(cellAt(grid, x - 2 + wx, y - 2 + wy), catalog);
			if (cell.kind === 'terrain') classes[wx + wy * 5] = cell.terrain;
		}
	}
	const variants = catalog.terrainIds.map(() => new Int32Array(9).fill(-1));
	let resolvedCells = 0;
	for (let py = 0; py < 3; py++) {
		for (let px = 0; px < 3; px++) {
			const i = px + 1 + (py + 1) * 5;
			const cls = classes[i];
			if (cls < 0) continue;
			variants[cls][px + py * 3] = variantAt(classes, 5, 5, i, cls);
			resolvedCells++;
		}
	}
	return { tileX: x + shiftOriginX, tileY: y + shiftOriginY, variants, resolvedCells };
}

/** Applies a patch to full grids in place (the pure counterpart of the tilemap update). */
export function applyTerrainPatch(data: TerrainTileData, patch: TerrainPatch): void {
	const width = data.extent.mapWidth;
	patch.variants.forEach((nine, t) => {
		for (let py = 0; py < 3; py++) {
			for (let px = 0; px < 3; px++) {
				data.variants[t][patch.tileX - 1 + px + (patch.tileY - 1 + py) * width] = nine[px + py * 3];
			}
		}
	});
	for (const tiles of data.tiles) tiles[patch.tileX + patch.tileY * width] = -1;
}
