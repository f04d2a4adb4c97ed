/**
 * Terrain stroke: on a filled 256 x 256 layer with several terrains, one in-place paint against
 * a full rebuild of the same layer's tile data, measured side by side in one run.
 */
import { it } from 'vitest';
import type { TerrainGrid } from '$model/map';
import {
	applyTerrainPatch,
	computeTerrainTiles,
	makeTerrainCatalog,
	terrainPatchFor
} from '$runtime/terrain/terrain-grid';

const size = 256;
const terrains = ['grass', 'sand', 'water', 'rock'];

function filledGrid(): TerrainGrid {
	let seed = 42;
	const random = () => (seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0) / 2 ** 32;
	const grid: TerrainGrid = {};
	for (let x = 0; x < size; x++) {
		const column: Record<string, string> = (grid[x] = {});
		// Blobs of terrain, so that every variant shows up.
		for (let y = 0; y < size; y++)
			column[y] = terrains[(Math.floor(x / 7) + Math.floor(y / 5) + (random() < 0.2 ? 1 : 0)) % 4];
	}
	return grid;
}

function median(samples: number[]): number {
	const sorted = [...samples].sort((a, b) => a - b);
	return sorted[Math.floor(sorted.length / 2)];
}

it('terrain stroke: in-place paint against full rebuild', () => {
	const grid = filledGrid();
	const catalog = makeTerrainCatalog(['ts'], terrains, () => ({ columns: 8, rows: 8 }));
	const data = computeTerrainTiles(grid, catalog);
	const rebuilds: number[] = [];
	const paints: number[] = [];
	let resolved = 0;
	let painted = 0;
	for (let round = 0; round < 15; round++) {
		let start = performance.now();
		computeTerrainTiles(grid, catalog);
		rebuilds.push(performance.now() - start);

		// A stroke of 200 single-cell paints inside the extent, timed as a whole.
		start = performance.now();
		for (let i = 0; i < 200; i++) {
			const x = 2 + ((round * 37 + i * 13) % (size - 4));
			const y = 2 + ((round * 11 + i * 29) % (size - 4));
			const value = terrains[(i + round) % 4];
			grid[x][y] = value;
			const patch = terrainPatchFor(grid, data.extent, catalog, [{ x, y }])!;
			applyTerrainPatch(data, patch);
			resolved += patch.resolvedCells;
			painted++;
		}
		paints.push((performance.now() - start) / 200);
	}
	const rebuild = median(rebuilds);
	const paint = median(paints);
	console.log(
		[
			`terrain stroke (256 x 256, ${terrains.length} terrains, tile data only)`,
			`  full rebuild        ${rebuild.toFixed(2)} ms`,
			`  one in-place paint  ${(paint * 1000).toFixed(1)} µs`,
			`  ratio               ${Math.round(rebuild / paint)} x`,
			`  cells re-resolved   ${(resolved / painted).toFixed(1)} per painted cell`
		].join('\n')
	);
});
