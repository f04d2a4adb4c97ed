import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { makeTilesetTileId, type TerrainGrid } from '$model/map';
import {
	applyTerrainPatch,
	classifyTerrainCell,
	computeTerrainTiles,
	grownExtent,
	makeTerrainCatalog,
	terrainGridExtent,
	terrainPatchFor,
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

/** What each grid cell draws: "tileset:tile" and "terrain:variant" per cell, empty cells left out. */
function byCell(data: TerrainTileData): Record<string, string[]> {
	const { mapWidth: width, shiftOriginX, shiftOriginY } = data.extent;
	const cells: Record<string, string[]> = {};
	const add = (i: number, what: string) => {
		const key = `${(i % width) - shiftOriginX},${Math.floor(i / width) - shiftOriginY}`;
		(cells[key] ??= []).push(what);
	};
	data.tiles.forEach((tiles, s) => tiles.forEach((tile, i) => tile >= 0 && add(i, `tileset ${s}:${tile}`)));
	data.variants.forEach((variants, t) =>
		variants.forEach((variant, i) => variant >= 0 && add(i, `terrain ${t}:${variant}`))
	);
	return cells;
}

function write(grid: TerrainGrid, x: number, y: number, value: string | null): void {
	if (value === null) delete grid[x]?.[y];
	else (grid[x] ??= {})[y] = value;
}

describe('painting cells in place', () => {
	it('always draws what a full build draws, over random paints, stamps and erases on random grids', () => {
		const values = [
			'grass',
			'grass',
			'water',
			'gone-1',
			'gone-2',
			'tileset__ts__1',
			'tileset__gone__2',
			null,
			null
		];
		let patched = 0;
		let grown = 0;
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
				if (value) write(grid, x0 + Math.floor(random() * w), y0 + Math.floor(random() * h), value);
			}
			let data = computeTerrainTiles(grid, catalog);
			for (let step = 0; step < 60; step++) {
				// One to four cells (a stroke's segment or a stamp), inside, on and just outside the
				// edge of the extent the tiles were computed for, as the tilemap keeps it.
				const extent = data.extent;
				const cells = Array.from({ length: 1 + Math.floor(random() * 4) }, () => ({
					x: -extent.shiftOriginX - 1 + Math.floor(random() * (extent.mapWidth + 2)),
					y: -extent.shiftOriginY - 1 + Math.floor(random() * (extent.mapHeight + 2))
				}));
				for (const { x, y } of cells) write(grid, x, y, pick(values));
				const patch = terrainPatchFor(grid, data.extent, catalog, cells);
				if (patch) {
					applyTerrainPatch(data, patch);
					patched++;
				} else {
					// Outside: built again with room, which holds the cells and the old extent.
					const room = grownExtent(data.extent, cells);
					data = computeTerrainTiles(grid, catalog, room);
					expect(data.extent).toEqual(room);
					grown++;
				}
				expect(byCell(data)).toEqual(byCell(computeTerrainTiles(grid, catalog)));
			}
		}
		// Both roads were taken often enough to mean something.
		expect(patched).toBeGreaterThan(1000);
		expect(grown).toBeGreaterThan(100);
	});

	// A 4 x 4 block of grass; each case paints and answers what the cells around draw afterwards.
	it.each([
		{ name: 'an erase in the block parts its neighbours', cells: [[1, 1, null]] },
		{ name: 'a tileset tile in the block parts its neighbours', cells: [[2, 1, 'tileset__ts__1']] },
		{ name: 'an erase on the edge of the extent', cells: [[0, 3, null]] },
		{
			name: 'a stamp of tiles and an erase beside each other',
			cells: [
				[1, 2, 'tileset__ts__0'],
				[2, 2, 'tileset__ts__1'],
				[3, 2, null]
			]
		},
		{ name: 'grass again over an erased cell joins up', cells: [[1, 1, 'grass']], before: [[1, 1, null]] }
	] as { name: string; cells: [number, number, string | null][]; before?: [number, number, null][] }[])(
		'$name: drawn in place as a full build draws it',
		({ cells, before = [] }) => {
			const grid: TerrainGrid = {};
			for (let x = 0; x < 4; x++) for (let y = 0; y < 4; y++) write(grid, x, y, 'grass');
			for (const [x, y, value] of before) write(grid, x, y, value);
			const data = computeTerrainTiles(grid, catalog);
			for (const [x, y, value] of cells) write(grid, x, y, value);
			const patch = terrainPatchFor(
				grid,
				data.extent,
				catalog,
				cells.map(([x, y]) => ({ x, y }))
			)!;
			// Each painted cell and its neighbours are worked out again, nothing else.
			const around = new Set(
				cells.flatMap(([x, y]) => [-1, 0, 1].flatMap((dx) => [-1, 0, 1].map((dy) => `${x + dx},${y + dy}`)))
			);
			const inside = [...around].filter((key) => {
				const [x, y] = key.split(',').map(Number);
				return x >= 0 && y >= 0 && x < 4 && y < 4;
			});
			expect(patch.draws).toHaveLength(inside.length);
			applyTerrainPatch(data, patch);
			expect(byCell(data)).toEqual(byCell(computeTerrainTiles(grid, catalog)));
		}
	);

	it('answers null for a cell outside the extent, however close', () => {
		const grid: TerrainGrid = {};
		for (let x = 0; x < 3; x++) for (let y = 0; y < 3; y++) write(grid, x, y, 'grass');
		const extent = terrainGridExtent(grid);
		expect(terrainPatchFor(grid, extent, catalog, [{ x: 2, y: 2 }])).not.toBeNull();
		expect(terrainPatchFor(grid, extent, catalog, [{ x: 0, y: 0 }])).not.toBeNull();
		expect(terrainPatchFor(grid, extent, catalog, [{ x: 3, y: 1 }])).toBeNull();
		expect(
			terrainPatchFor(grid, extent, catalog, [
				{ x: 1, y: 1 },
				{ x: 1, y: -1 }
			])
		).toBeNull();
	});
});

describe('grownExtent', () => {
	const extent = (x0: number, y0: number, x1: number, y1: number) => ({
		mapWidth: x1 - x0 + 1,
		mapHeight: y1 - y0 + 1,
		shiftOriginX: 0 - x0,
		shiftOriginY: 0 - y0
	});
	it.each([
		// Room of a quarter of the new size (at least 8) on each side that had to move, none elsewhere.
		{
			name: 'a cell right of a 64-wide extent',
			from: extent(0, 0, 63, 63),
			cells: [[64, 10]],
			to: extent(0, 0, 81, 63)
		},
		{
			name: 'a cell above and left',
			from: extent(0, 0, 63, 63),
			cells: [[-1, -2]],
			to: extent(-18, -19, 63, 63)
		},
		{ name: 'a cell on a small extent', from: extent(0, 0, 3, 3), cells: [[4, 0]], to: extent(0, 0, 12, 3) },
		{
			name: 'the first cell of an empty layer',
			from: extent(0, 0, -1, -1),
			cells: [[5, 5]],
			to: extent(-3, -3, 13, 13)
		},
		{ name: 'cells already inside', from: extent(0, 0, 9, 9), cells: [[2, 2]], to: extent(0, 0, 9, 9) }
	] as {
		name: string;
		from: ReturnType<typeof extent>;
		cells: [number, number][];
		to: ReturnType<typeof extent>;
	}[])('$name', ({ from, cells, to }) => {
		expect(
			grownExtent(
				from,
				cells.map(([x, y]) => ({ x, y }))
			)
		).toEqual(to);
	});
});
