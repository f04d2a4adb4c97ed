/**
 * Memory held by the map editor's undo history on a filled 256 x 256 map with 4 terrain layers:
 * after 1,000 one-cell autotile strokes, and after 20 rectangle strokes of 64 x 64 (autotile and
 * stamp). Data only: the tilemaps are not drawn (the browser benchmark times those).
 */
import { setFlagsFromString } from 'node:v8';
import { runInNewContext } from 'node:vm';
import { it, vi } from 'vitest';
import type { StoryMap, TerrainGrid } from '$model';

// The editor's persisted settings read local storage, which Node lacks.
const stored = new Map<string, string>();
Object.assign(globalThis, {
	localStorage: {
		getItem: (key: string) => stored.get(key) ?? null,
		setItem: (key: string, value: string) => void stored.set(key, value),
		removeItem: (key: string) => void stored.delete(key)
	}
});

vi.mock('$runtime/terrain/terrain-layers', () => ({
	rebuildTerrainLayer: () => {},
	updateTerrainCells: () => {}
}));

const { CommandManager } = await import('$map-editor/command-manager.svelte');
const { mapEditorState } = await import('$map-editor/map-editor-state.svelte');
const { activeTerrainLayer } = await import('$map-editor/painting/terrain-paint');
const { TileDrawTool, TileEraseTool } = await import('$map-editor/painting/tile-tools');
const { storyMaps } = await import('$model');

setFlagsFromString('--expose-gc');
const gc = runInNewContext('gc') as () => void;

const size = 256;
const terrains = ['grass', 'sand', 'water', 'rock'];

function filledGrid(salt: number): TerrainGrid {
	const grid: TerrainGrid = {};
	for (let x = 0; x < size; x++) {
		const column: Record<string, string> = (grid[x] = {});
		for (let y = 0; y < size; y++) column[y] = terrains[(Math.floor(x / 7) + Math.floor(y / 5) + salt) % 4];
	}
	return grid;
}

function makeScene() {
	const map = {
		id: 'bench',
		tileSize: 16,
		terrainLayers: [0, 1, 2, 3].map((i) => ({
			id: `layer-${i}`,
			name: `Layer ${i}`,
			terrainGrid: filledGrid(i)
		}))
	} as unknown as StoryMap;
	const story = {
		terrains: terrains.map((id) => ({ id, tileSize: 16 })),
		terrainTilesets: [{ id: 'ts', tileSize: 16 }]
	};
	return { map, story, tilemapLayers: {}, sys: {} } as never;
}

const at = (x: number, y: number, isDown = true) =>
	({ worldX: x * 16 + 1, worldY: y * 16 + 1, isDown }) as never;

function heap(): number {
	gc();
	gc();
	return process.memoryUsage().heapUsed;
}

/** Heap held by a history after `strokes` ran (the map's own growth subtracted by keeping both). */
function measure(
	label: string,
	setup: () => void,
	strokes: (tool: InstanceType<typeof TileDrawTool>) => number,
	strokeCount = 0
) {
	const scene = makeScene();
	const manager = new CommandManager();
	const tool = new TileDrawTool(scene, manager);
	setup();
	activeTerrainLayer.set('layer-0');
	const cells = strokes(tool);
	// The map after the strokes, without the history: what the history alone holds is the difference.
	const before = heap();
	manager.undoStack.length = 0;
	const after = heap();
	const held = before - after;
	const perStroke = strokeCount ? `, ${(held / strokeCount / 1024).toFixed(1)} KB per stroke` : '';
	return `  ${label.padEnd(52)} ${(held / 1024 / 1024).toFixed(2)} MB held, ${cells} cells painted, ${(held / Math.max(1, cells)).toFixed(0)} B per cell${perStroke}`;
}

it('map editor history memory', () => {
	vi.spyOn(storyMaps, 'updateMap').mockImplementation(() => {});
	const lines = ['map editor history (256 x 256, 4 filled terrain layers)'];
	lines.push(
		measure(
			'1,000 one-cell autotile strokes',
			() =>
				Object.assign(mapEditorState, {
					tileSource: 'autotile',
					selectedTerrain: 'grass',
					drawMode: 'point'
				}),
			(tool) => {
				for (let i = 0; i < 1000; i++) {
					const x = (i * 13) % size;
					const y = (i * 29) % size;
					tool.onPointerDown(at(x, y));
					tool.onPointerUp(at(x, y, false));
				}
				return 1000;
			}
		)
	);
	// Strokes of 1,000 pointer events each, wandering over a line of 20 cells, with each point tool;
	// 50 of them (on 50 rows), so that the figure per stroke stands above the heap's noise.
	const wander = (tool: {
		onPointerDown(p: never): void;
		onPointerMove(p: never): void;
		onPointerUp(p: never): void;
	}) => {
		for (let stroke = 0; stroke < 50; stroke++) {
			const y = 40 + stroke;
			tool.onPointerDown(at(100, y));
			for (let i = 1; i < 1000; i++) tool.onPointerMove(at(100 + (i % 20), y));
			tool.onPointerUp(at(119, y, false));
		}
		return 50 * 20;
	};
	const points: [string, object | null][] = [
		['autotile', { tileSource: 'autotile', selectedTerrain: 'sand', drawMode: 'point' }],
		['stamp', { tileSource: 'tileset', drawMode: 'point', selectedStampTiles: [['tileset__ts__0']] }],
		['erase', null]
	];
	for (const [label, setup] of points)
		lines.push(
			measure(
				`50 ${label} strokes, 1,000 events over 20 cells each`,
				() => {
					if (setup) Object.assign(mapEditorState, setup);
				},
				(tool) =>
					wander(
						setup ? tool : new TileEraseTool(tool.terrainPainter.scene, tool.terrainPainter.commandManager)
					),
				50
			)
		);
	lines.push(
		measure(
			'20 autotile rectangles of 64 x 64',
			() =>
				Object.assign(mapEditorState, {
					tileSource: 'autotile',
					selectedTerrain: 'grass',
					drawMode: 'rectangle'
				}),
			(tool) => {
				for (let i = 0; i < 20; i++) {
					const x = (i * 37) % (size - 64);
					tool.onPointerDown(at(x, x));
					for (let step = 8; step <= 63; step += 8) tool.onPointerMove(at(x + step, x + step));
					tool.onPointerMove(at(x + 63, x + 63));
					tool.onPointerUp(at(x + 63, x + 63, false));
				}
				return 20 * 64 * 64;
			}
		)
	);
	lines.push(
		measure(
			'20 stamp rectangles of 64 x 64',
			() =>
				Object.assign(mapEditorState, {
					tileSource: 'tileset',
					drawMode: 'rectangle',
					selectedStampTiles: [['tileset__ts__0', 'tileset__ts__1']]
				}),
			(tool) => {
				for (let i = 0; i < 20; i++) {
					const x = (i * 37) % (size - 64);
					tool.onPointerDown(at(x, x));
					for (let step = 8; step <= 63; step += 8) tool.onPointerMove(at(x + step, x + step));
					tool.onPointerMove(at(x + 63, x + 63));
					tool.onPointerUp(at(x + 63, x + 63, false));
				}
				return 20 * 64 * 64;
			}
		)
	);
	console.log(lines.join('\n'));
});
