/** The large project the save benchmarks open and write. */
const maps = 50;
const width = 128;
const height = 125; // 50 x 128 x 125 = 800,000 cells
const terrains = ['grass', 'sand', 'water', 'rock', 'tileset__ts1__100003'];

/**
 * A 50-map story of 800,000 terrain cells (autotile ids and tileset cells), the same on every call.
 * `size` makes its maps smaller (the same maps, ids and names, on fewer cells), for tests.
 */
export function bigStory(size: { width?: number; height?: number } = {}): Record<string, unknown> {
	const { width: columns = width, height: rows = height } = size;
	let seed = 7;
	const random = () => (seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0) / 2 ** 32;
	const storyMaps = [];
	for (let m = 0; m < maps; m++) {
		const grid: Record<number, Record<number, string>> = {};
		for (let x = 0; x < columns; x++) {
			const column: Record<number, string> = (grid[x] = {});
			for (let y = 0; y < rows; y++) column[y] = terrains[Math.floor(random() * terrains.length)];
		}
		storyMaps.push({
			id: `map-${m}`,
			name: `Map ${m}`,
			tileSize: 16,
			terrainLayers: [{ id: `layer-${m}`, name: 'Ground', terrainGrid: grid }],
			mapObjects: [],
			initialActions: [],
			storyEvents: []
		});
	}
	return {
		storyName: 'Big',
		metadata: { storyId: '0a1b2c3d', schemaVersion: 3, qmMakerVersion: '0.25.0' },
		maps: storyMaps,
		player: { startingMap: 'map-0' }
	};
}

export const bigStoryCells = maps * width * height;
