import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { makeTilesetTileId, type TerrainGrid } from '$model/map';
import {
	applyTerrainPatch,
	classifyTerrainCell,
	computeTerrainTiles,
	makeTerrainCatalog,
	terrainGridExtent,
	terrainPatchAround,
	type TerrainCatalog,
	type TerrainTileData
} from './terrain-grid';

let warn: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
	warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => warn.mockRestore());

function gridOf(cells: [number, number, string][]): TerrainGrid {
	const grid: TerrainGrid = {};
	for (const [x, y, value] of cells) (grid[x] ??= {})[y] = value;
	return grid;
}

/** Story tilesets "ts" (80 x 48 px: 5 x 3 tiles of 16) and "broken" (texture failed); terrains "grass", "water". */
const catalog: TerrainCatalog = makeTerrainCatalog(['ts', 'broken'], ['grass', 'water'], (id) =>
	id === 'ts' ? { columns: 5, rows: 3 } : null
);

describe('terrainGridExtent', () => {
	it.each([
		[
			'cells at x = -3 and x = 5',
			gridOf([
				[-3, 0, 'a'],
				[5, 0, 'a']
			]),
			[9, 1, 3, 0]
		],
		[
			'negative rows',
			gridOf([
				[0, -4, 'a'],
				[0, 2, 'a']
			]),
			[1, 7, 0, 4]
		],
		['an empty column object counts', { ...gridOf([[1, 1, 'a']]), '-2': {} }, [4, 1, 2, -1]],
		['no cells at all', { '3': {} }, [0, 0, 0, 0]],
		['no grid', undefined, [0, 0, 0, 0]]
	])('%s', (_name, grid, [w, h, sx, sy]) => {
		expect(terrainGridExtent(grid)).toEqual({
			mapWidth: w,
			mapHeight: h,
			shiftOriginX: sx,
			shiftOriginY: sy
		});
	});
});

describe('classifyTerrainCell', () => {
	it('maps a tileset tile to its number in the sheet: tile 100003 on an 80 px sheet at 16 px is 8', () => {
		expect(classifyTerrainCell('tileset__ts__100003', catalog)).toEqual({
			kind: 'tile',
			tileset: 1,
			tile: 8
		});
		expect(classifyTerrainCell(makeTilesetTileId('ts', 4, 2), catalog)).toEqual({
			kind: 'tile',
			tileset: 1,
			tile: 14
		});
	});

	it.each([
		['a tileset the story lacks', 'tileset__gone__0'],
		['a tileset whose texture failed to load', 'tileset__broken__1'],
		['a tile number that does not parse', 'tileset__ts__abc'],
		['an empty tileset id', 'tileset____4'],
		['a tile below the sheet', makeTilesetTileId('ts', 0, 3)],
		['a negative tile number', 'tileset__ts__-1']
	])('draws %s as fallback tile 33', (_name, value) => {
		expect(classifyTerrainCell(value, catalog)).toEqual({ kind: 'tile', tileset: 0, tile: 33 });
	});

	it.each([
		['grass', 1],
		['water', 2],
		['deleted-terrain', 0],
		['tileset__x', 0]
	])('takes %s as terrain %i', (value, terrain) => {
		expect(classifyTerrainCell(value, catalog)).toEqual({ kind: 'terrain', terrain });
	});

	it('takes null and the empty string as empty', () => {
		expect(classifyTerrainCell('', catalog).kind).toBe('empty');
		expect(classifyTerrainCell(null, catalog).kind).toBe('empty');
	});
});

describe('computeTerrainTiles', () => {
	it('shifts negative cells into the grid and joins cells of missing terrains', () => {
		const data = computeTerrainTiles(
			gridOf([
				[-2, 0, 'old-a'],
				[-1, 0, 'old-b'],
				[0, 0, 'grass'],
				[0, 1, 'tileset__ts__100003'],
				[-2, 1, 'tileset__gone__5']
			]),
			catalog
		);
		expect(data.extent).toEqual({ mapWidth: 3, mapHeight: 2, shiftOriginX: 2, shiftOriginY: 0 });
		expect([...data.variants[0]]).toEqual([37, 39, -1, -1, -1, -1]); // two missing terrains join up
		expect([...data.variants[1]]).toEqual([-1, -1, 36, -1, -1, -1]);
		expect([...data.variants[2]]).toEqual([-1, -1, -1, -1, -1, -1]);
		expect([...data.tiles[0]]).toEqual([-1, -1, -1, 33, -1, -1]);
		expect([...data.tiles[1]]).toEqual([-1, -1, -1, -1, -1, 8]);
	});
});

/** Deterministic pseudo-random numbers so a failure can be replayed. */
function prng(seed: number) {
	return () => (seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0) / 2 ** 32;
}

const same = (a: TerrainTileData, b: TerrainTileData) => {
	expect(a.extent).toEqual(b.extent);
	expect(a.variants.map((v) => [...v])).toEqual(b.variants.map((v) => [...v]));
	expect(a.tiles.map((v) => [...v])).toEqual(b.tiles.map((v) => [...v]));
};

describe('painting one cell in place', () => {
	it('always equals a full rebuild, over random paints and erases on random grids', () => {
		const values = [
			'grass',
			'grass',
			'water',
			'gone-1',
			'gone-2',
			'tileset__ts__1',
			'tileset__gone__2',
			null
		];
		let patched = 0;
		let rebuilt = 0;
		for (let run = 0; run < 40; run++) {
			const random = prng(run + 1);
			const pick = <T>(list: T[]) => list[Math.floor(random() * list.length)];
			const x0 = Math.floor(random() * 9) - 4;
			const y0 = Math.floor(random() * 9) - 4;
			const w = 3 + Math.floor(random() * 9);
			const h = 3 + Math.floor(random() * 9);
			const grid: TerrainGrid = {};
			for (let i = 0; i < w * h * 0.6; i++) {
				const value = pick(values);
				if (value) (grid[x0 + Math.floor(random() * w)] ??= {})[y0 + Math.floor(random() * h)] = value;
			}
			let data = computeTerrainTiles(grid, catalog);
			for (let step = 0; step < 60; step++) {
				const extent = terrainGridExtent(grid);
				// Cells inside, on, and just outside the edge of the current extent.
				const x = -extent.shiftOriginX - 1 + Math.floor(random() * (extent.mapWidth + 2));
				const y = -extent.shiftOriginY - 1 + Math.floor(random() * (extent.mapHeight + 2));
				const value = pick(values);
				if (value === null) delete grid[x]?.[y];
				else (grid[x] ??= {})[y] = value;
				// The extent the current tiles were computed for, as the tilemap keeps it.
				const patch = terrainPatchAround(grid, data.extent, catalog, x, y, value);
				const full = computeTerrainTiles(grid, catalog);
				if (patch) {
					expect(patch.resolvedCells).toBeLessThanOrEqual(9);
					applyTerrainPatch(data, patch);
					same(data, full);
					patched++;
				} else {
					data = full;
					rebuilt++;
				}
			}
		}
		// Both roads were taken often enough to mean something.
		expect(patched).toBeGreaterThan(200);
		expect(rebuilt).toBeGreaterThan(200);
	});

	it('updates in place two cells inside the edge and rebuilds on the edge row or for tiles and erasing', () => {
		const grid: TerrainGrid = {};
		for (let x = 0; x < 6; x++) for (let y = 0; y < 6; y++) (grid[x] ??= {})[y] = 'grass';
		const extent = terrainGridExtent(grid);
		expect(terrainPatchAround(grid, extent, catalog, 2, 2, 'water')).not.toBeNull();
		expect(terrainPatchAround(grid, extent, catalog, 4, 3, 'water')).not.toBeNull();
		expect(terrainPatchAround(grid, extent, catalog, 5, 3, 'water')).toBeNull();
		expect(terrainPatchAround(grid, extent, catalog, 2, 1, 'water')).toBeNull();
		expect(terrainPatchAround(grid, extent, catalog, 2, 2, 'tileset__ts__1')).toBeNull();
		expect(terrainPatchAround(grid, extent, catalog, 2, 2, null)).toBeNull();
		expect(terrainPatchAround(grid, extent, catalog, 2, 2, '')).toBeNull();
	});
});
