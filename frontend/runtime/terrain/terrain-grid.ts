/**
 * The computation behind a terrain layer's tilemap, apart from the game framework: the extent of
 * a sparse grid, what each cell draws, the full grids of tile numbers and autotile variants, and
 * the small patch that painting one cell needs.
 */
import { isTilesetTileId, parseTerrainTileId, type TerrainGrid } from '$model/map';
import { autotileMask, fallbackTile, variantAt, variantOfMask } from './autotile';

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
	/** What each value met so far draws (a layer holds few distinct values). */
	classes: Map<string, CellClass>;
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
		terrainIndex,
		classes: new Map()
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
	if (typeof value === 'string') {
		const known = catalog.classes.get(value);
		if (known) return known;
		const cell = classifyValue(value, catalog);
		// Bounded, in case a layer holds a great many distinct broken values.
		if (catalog.classes.size < 4096) catalog.classes.set(value, cell);
		return cell;
	}
	return classifyValue(value, catalog);
}

function classifyValue(value: unknown, catalog: TerrainCatalog): CellClass {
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

/**
 * The smallest extent holding both (one without cells holds nothing). Cells keep their place:
 * cell (x, y) is tile (x + shiftOriginX, y + shiftOriginY) of either.
 */
export function unionExtent(a: TerrainExtent, b: TerrainExtent): TerrainExtent {
	if (a.mapWidth <= 0 || a.mapHeight <= 0) return { ...b };
	if (b.mapWidth <= 0 || b.mapHeight <= 0) return { ...a };
	const minX = Math.min(-a.shiftOriginX, -b.shiftOriginX);
	const minY = Math.min(-a.shiftOriginY, -b.shiftOriginY);
	const maxX = Math.max(a.mapWidth - a.shiftOriginX, b.mapWidth - b.shiftOriginX);
	const maxY = Math.max(a.mapHeight - a.shiftOriginY, b.mapHeight - b.shiftOriginY);
	return { mapWidth: maxX - minX, mapHeight: maxY - minY, shiftOriginX: 0 - minX, shiftOriginY: 0 - minY };
}

/** Whether grid cell (x, y) lies inside the extent. */
export function extentHolds(extent: TerrainExtent, x: number, y: number): boolean {
	const tx = x + extent.shiftOriginX;
	const ty = y + extent.shiftOriginY;
	return tx >= 0 && ty >= 0 && tx < extent.mapWidth && ty < extent.mapHeight;
}

/**
 * The extent to build when painting reaches `cells` outside `current`: it holds both, and each
 * side that had to move goes a quarter of the layer's size (at least 8 cells) further, so that a
 * stroke going on outward keeps being drawn in place for a while instead of growing the tilemap at
 * every cell.
 */
export function grownExtent(
	current: TerrainExtent,
	cells: readonly { x: number; y: number }[]
): TerrainExtent {
	if (cells.length === 0) return { ...current };
	let minX = Infinity;
	let minY = Infinity;
	let maxX = -Infinity;
	let maxY = -Infinity;
	for (const { x, y } of cells) {
		if (x < minX) minX = x;
		if (x > maxX) maxX = x;
		if (y < minY) minY = y;
		if (y > maxY) maxY = y;
	}
	const empty = current.mapWidth <= 0 || current.mapHeight <= 0;
	const left = empty ? minX : Math.min(minX, -current.shiftOriginX);
	const top = empty ? minY : Math.min(minY, -current.shiftOriginY);
	const right = empty ? maxX : Math.max(maxX, current.mapWidth - current.shiftOriginX - 1);
	const bottom = empty ? maxY : Math.max(maxY, current.mapHeight - current.shiftOriginY - 1);
	const roomX = Math.max(8, Math.ceil((right - left + 1) / 4));
	const roomY = Math.max(8, Math.ceil((bottom - top + 1) / 4));
	const x0 = empty || left < -current.shiftOriginX ? left - roomX : left;
	const y0 = empty || top < -current.shiftOriginY ? top - roomY : top;
	const x1 = empty || right > current.mapWidth - current.shiftOriginX - 1 ? right + roomX : right;
	const y1 = empty || bottom > current.mapHeight - current.shiftOriginY - 1 ? bottom + roomY : bottom;
	return { mapWidth: x1 - x0 + 1, mapHeight: y1 - y0 + 1, shiftOriginX: 0 - x0, shiftOriginY: 0 - y0 };
}

/**
 * Every tile number and variant of a layer, as a full build draws them, over the grid's extent
 * or, when `cover` is given, over the extent holding both.
 */
export function computeTerrainTiles(
	grid: TerrainGrid | null | undefined,
	catalog: TerrainCatalog,
	cover?: TerrainExtent
): TerrainTileData {
	const extent = cover ? unionExtent(terrainGridExtent(grid), cover) : terrainGridExtent(grid);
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

/** What one tile of the tilemap draws after painting: its terrain variant and its tileset tile. */
export interface TerrainTileDraw {
	/** Tilemap position. */
	tileX: number;
	tileY: number;
	/** Index of the terrain in the catalog and its variant, or -1 and -1. */
	terrain: number;
	variant: number;
	/** Index of the tileset in the catalog and its tile number, or -1 and -1. */
	tileset: number;
	tile: number;
	/** The cell itself was painted (its tileset tiles may change); else only its variant may. */
	painted: boolean;
}

/** What painting a set of cells changes: each painted cell and each of its neighbours, drawn again. */
export interface TerrainPatch {
	draws: TerrainTileDraw[];
	/** How many cells had their variant worked out again. */
	resolvedCells: number;
}

/**
 * The in-place update after `cells` of the grid were painted (set to anything, or erased), for
 * tiles computed over `extent`; null when a painted cell lies outside it (the tilemap must grow).
 * Every painted cell is drawn again, and the variant of each of its eight neighbours worked out
 * again, so a tile, a terrain or an erase next to autotiles joins or parts them as a full build
 * would. Neighbours outside the extent hold nothing (a grid never holds cells outside the extent
 * its tiles were computed for) and are left out.
 */
export function terrainPatchFor(
	grid: TerrainGrid | null | undefined,
	extent: TerrainExtent,
	catalog: TerrainCatalog,
	cells: Iterable<{ x: number; y: number }>
): TerrainPatch | null {
	const { mapWidth: width, mapHeight: height, shiftOriginX, shiftOriginY } = extent;
	// Tilemap index -> painted (1) or neighbour (0).
	const touched = new Map<number, number>();
	for (const { x, y } of cells) {
		const tx = x + shiftOriginX;
		const ty = y + shiftOriginY;
		if (!(tx >= 0 && ty >= 0 && tx < width && ty < height)) return null;
		touched.set(tx + ty * width, 1);
		for (let dy = -1; dy <= 1; dy++) {
			const ny = ty + dy;
			if (ny < 0 || ny >= height) continue;
			for (let dx = -1; dx <= 1; dx++) {
				const nx = tx + dx;
				if (nx < 0 || nx >= width) continue;
				const i = nx + ny * width;
				if (!touched.has(i)) touched.set(i, 0);
			}
		}
	}
	// The terrain class of a tile (-1 when it holds no terrain), worked out once.
	const classes = new Map<number, number>();
	const classAt = (tx: number, ty: number): number => {
		if (tx < 0 || ty < 0 || tx >= width || ty >= height) return -1;
		const i = tx + ty * width;
		let cls = classes.get(i);
		if (cls === undefined) {
			const cell = classifyTerrainCell(cellAt(grid, tx - shiftOriginX, ty - shiftOriginY), catalog);
			cls = cell.kind === 'terrain' ? cell.terrain : -1;
			classes.set(i, cls);
		}
		return cls;
	};
	const draws: TerrainTileDraw[] = [];
	let resolvedCells = 0;
	for (const [i, painted] of touched) {
		const tx = i % width;
		const ty = (i - tx) / width;
		const cls = classAt(tx, ty);
		let variant = -1;
		if (cls >= 0) {
			resolvedCells++;
			const n = classAt(tx, ty - 1) === cls;
			const s = classAt(tx, ty + 1) === cls;
			const w = classAt(tx - 1, ty) === cls;
			const e = classAt(tx + 1, ty) === cls;
			variant =
				variantOfMask[
					autotileMask({
						n,
						s,
						w,
						e,
						ne: n && e && classAt(tx + 1, ty - 1) === cls,
						nw: n && w && classAt(tx - 1, ty - 1) === cls,
						se: s && e && classAt(tx + 1, ty + 1) === cls,
						sw: s && w && classAt(tx - 1, ty + 1) === cls
					})
				];
		}
		let tileset = -1;
		let tile = -1;
		if (painted) {
			const cell = classifyTerrainCell(cellAt(grid, tx - shiftOriginX, ty - shiftOriginY), catalog);
			if (cell.kind === 'tile') ({ tileset, tile } = cell);
		}
		draws.push({ tileX: tx, tileY: ty, terrain: cls, variant, tileset, tile, painted: painted === 1 });
	}
	return { draws, resolvedCells };
}

function cellAt(grid: TerrainGrid | null | undefined, x: number, y: number): unknown {
	return grid?.[String(x === 0 ? 0 : x)]?.[String(y === 0 ? 0 : y)];
}

/** Applies a patch to full grids in place (the pure counterpart of the tilemap update). */
export function applyTerrainPatch(data: TerrainTileData, patch: TerrainPatch): void {
	const width = data.extent.mapWidth;
	for (const draw of patch.draws) {
		const i = draw.tileX + draw.tileY * width;
		data.variants.forEach((variants, t) => (variants[i] = t === draw.terrain ? draw.variant : -1));
		if (draw.painted) data.tiles.forEach((tiles, s) => (tiles[i] = s === draw.tileset ? draw.tile : -1));
	}
}
