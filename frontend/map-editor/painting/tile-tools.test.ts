import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('$env/dynamic/public', () => ({ env: {} }));
// The tilemaps need a real canvas (the end-to-end tests draw them); here only the data is checked.
vi.mock('$runtime/terrain/terrain-layers', () => ({
	rebuildTerrainLayer: vi.fn(),
	updateTerrainCells: vi.fn()
}));
import type Phaser from 'phaser';
import { deepCopy, storyMaps, type Story, type StoryMap, type TerrainGrid } from '$model';
import { toastStore } from '$shell/toasts/toast-store.svelte';
import { CommandManager } from '../command-manager.svelte';
import { mapEditorState, resetMapEditorState, type DrawMode } from '../map-editor-state.svelte';
import type { MapSceneLike } from '../scene-types';
import { resetPointerTileMemory } from '../snapping';
import { getGridCell } from './grid-functions';
import { activeTerrainLayer } from './terrain-paint';
import { rebuildTerrainLayer, updateTerrainCells } from '$runtime/terrain/terrain-layers';
import { StampPainter, TileDrawTool, TileEraseTool } from './tile-tools';
import type { LayerChangeCommand } from './paint-commands';

const tile = 16;

function makeScene(grid: TerrainGrid = {}) {
	const map = {
		id: 'm1',
		tileSize: tile,
		terrainLayers: [{ id: 'ground', name: 'Ground', terrainGrid: grid }]
	} as unknown as StoryMap;
	const story = {
		terrains: [
			{ id: 'grass', tileSize: tile },
			{ id: 'big', tileSize: 32 }
		],
		terrainTilesets: [{ id: 'ts', tileSize: tile }]
	} as unknown as Story;
	return { map, story, tilemapLayers: {}, sys: {} } as unknown as MapSceneLike;
}

const groundOf = (scene: MapSceneLike) => scene.map.terrainLayers[0].terrainGrid;

/** A pointer over tile (x, y). */
const at = (x: number, y: number, isDown = true) =>
	({ worldX: x * tile + 1, worldY: y * tile + 1, isDown }) as unknown as Phaser.Input.Pointer;

/** Presses at the first tile, moves over the rest and releases at the last. */
function drag(tool: TileDrawTool | TileEraseTool, tiles: [number, number][]): void {
	tool.onPointerDown(at(...tiles[0]));
	for (const t of tiles.slice(1)) tool.onPointerMove(at(...t));
	tool.onPointerUp(at(...tiles[tiles.length - 1], false));
}

let commits: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
	resetMapEditorState();
	resetPointerTileMemory();
	activeTerrainLayer.set('ground');
	commits = vi.spyOn(storyMaps, 'updateMap').mockImplementation(() => {});
});

afterEach(() => {
	vi.restoreAllMocks();
	vi.mocked(rebuildTerrainLayer).mockClear();
	vi.mocked(updateTerrainCells).mockClear();
	toastStore.toasts.length = 0;
});

describe('autotile and erase strokes', () => {
	const start: TerrainGrid = { '1': { '1': 'sand', '2': 'sand' }, '-3': { '0': 'sand' } };

	it.each([
		{
			mode: 'point',
			path: [
				[0, 0],
				[1, 1],
				[1, 1],
				[2, 1]
			],
			cells: [
				[0, 0],
				[1, 1],
				[2, 1]
			]
		},
		{
			mode: 'rectangle',
			path: [
				[0, 0],
				[4, 4],
				[2, 1]
			],
			cells: [
				[0, 0],
				[2, 1],
				[1, 1]
			]
		},
		{
			mode: 'ellipse',
			path: [
				[-4, -1],
				[5, 5],
				[0, 1]
			],
			cells: [
				[-4, 0],
				[0, 0],
				[-3, -1],
				[-1, 1]
			]
		},
		// Out and back to the start tile paints only the start cell.
		{
			mode: 'rectangle',
			path: [
				[1, 3],
				[3, 5],
				[1, 3]
			],
			cells: [[1, 3]]
		}
	] as { mode: DrawMode; path: [number, number][]; cells: [number, number][] }[])(
		'$mode stroke over $path is one undo step that undo and redo replay exactly',
		({ mode, path, cells }) => {
			const scene = makeScene(deepCopy(start));
			const manager = new CommandManager();
			const tool = new TileDrawTool(scene, manager);
			Object.assign(mapEditorState, { tileSource: 'autotile', selectedTerrain: 'grass', drawMode: mode });
			tool.activate();
			tool.onPointerDown(at(...path[0]));
			for (const t of path.slice(1)) tool.onPointerMove(at(...t));
			// A point stroke paints as it goes; a shape is only shown until the release.
			if (mode === 'point') expect(getGridCell(...path[0], groundOf(scene))).toBe('grass');
			else expect(groundOf(scene)).toEqual(start);
			tool.onPointerUp(at(...path[path.length - 1], false));
			for (const [x, y] of cells) expect(getGridCell(x, y, groundOf(scene))).toBe('grass');
			const after = deepCopy(groundOf(scene));
			expect(manager.undoStack).toHaveLength(1);
			expect(commits).toHaveBeenCalledTimes(1);

			// Drawn in place: a point stroke at each new tile, a shape once, at the release.
			const newTiles = path.filter((t, i) => i === 0 || t.join() !== path[i - 1].join()).length;
			expect(updateTerrainCells).toHaveBeenCalledTimes(mode === 'point' ? newTiles : 1);
			expect(rebuildTerrainLayer).not.toHaveBeenCalled();

			manager.undo();
			expect(groundOf(scene)).toEqual(start);
			manager.redo();
			expect(groundOf(scene)).toEqual(after);
			expect(commits).toHaveBeenCalledTimes(3);
		}
	);

	it('undo and redo redraw a stroke in place in one go, whatever its cells hold now', () => {
		const scene = makeScene({ '0': { '5': 'sand', '6': 'sand', '7': 'sand' } });
		const manager = new CommandManager();
		const tool = new TileDrawTool(scene, manager);
		Object.assign(mapEditorState, { tileSource: 'autotile', selectedTerrain: 'grass', drawMode: 'point' });
		const path = Array.from({ length: 20 }, (_, i) => [i, 0] as [number, number]);
		drag(tool, path);
		drag(tool, [
			[0, 5],
			[0, 6],
			[0, 7]
		]);
		const redraws = vi.mocked(updateTerrainCells);
		redraws.mockClear();
		// Back to sand, then the 20 cells emptied, then painted again: each replay one redraw of its cells.
		manager.undo();
		manager.undo();
		manager.redo();
		expect(redraws.mock.calls.map(([, , cells]) => cells.length)).toEqual([3, 20, 20]);
		expect(rebuildTerrainLayer).not.toHaveBeenCalled();
		expect(commits).toHaveBeenCalledTimes(5);
	});

	it('erases along the pointer in the active layer, keeping an empty column, and undo brings the cells back', () => {
		const scene = makeScene(deepCopy(start));
		const manager = new CommandManager();
		const tool = new TileEraseTool(scene, manager);
		drag(tool, [
			[1, 1],
			[1, 2],
			[9, 9]
		]);
		// Every column the eraser crossed from (1, 2) to (9, 9) is there, empty.
		const crossed = Object.fromEntries([1, 2, 3, 4, 5, 6, 7, 8, 9].map((x) => [String(x), {}]));
		expect(groundOf(scene)).toEqual({ ...crossed, '-3': { '0': 'sand' } });
		manager.undo();
		expect(groundOf(scene)).toEqual(start);
	});

	it('changes nothing for a layer id the map lacks, a missing autotile, or one cut at another tile size', () => {
		const scene = makeScene(deepCopy(start));
		const manager = new CommandManager();
		const tool = new TileDrawTool(scene, manager);
		Object.assign(mapEditorState, { tileSource: 'autotile', selectedTerrain: 'grass', drawMode: 'point' });
		activeTerrainLayer.set('nowhere');
		drag(tool, [
			[0, 0],
			[1, 0]
		]);
		// A stroke that changes nothing is no undo step, whatever its shape.
		expect(manager.undoStack).toHaveLength(0);
		mapEditorState.drawMode = 'rectangle';
		drag(tool, [
			[0, 0],
			[1, 0]
		]);
		expect(manager.undoStack).toHaveLength(0);

		activeTerrainLayer.set('ground');
		mapEditorState.selectedTerrain = 'big';
		drag(tool, [
			[0, 0],
			[1, 0]
		]);
		expect(toastStore.toasts.map((t) => t.message)).toEqual([
			"These tiles are 32 px but the map's tiles are 16 px: they cannot be painted here."
		]);
		mapEditorState.selectedTerrain = null;
		drag(tool, [
			[0, 0],
			[1, 0]
		]);
		expect(groundOf(scene)).toEqual(start);
		expect(manager.undoStack).toHaveLength(0);
		expect(commits).not.toHaveBeenCalled();
	});

	it('ends the stroke as one undo step when the pointer leaves the canvas or the tool is switched', () => {
		const scene = makeScene({});
		const manager = new CommandManager();
		const tool = new TileDrawTool(scene, manager);
		Object.assign(mapEditorState, {
			tileSource: 'autotile',
			selectedTerrain: 'grass',
			drawMode: 'rectangle'
		});
		tool.onPointerDown(at(0, 0));
		tool.onPointerMove(at(2, 2));
		tool.onGameOut(at(2, 2));
		tool.onPointerMove(at(5, 5));
		expect(manager.undoStack).toHaveLength(1);
		expect(getGridCell(5, 5, groundOf(scene))).toBeNull();
		tool.onPointerDown(at(7, 7));
		tool.deactivate();
		expect(manager.undoStack).toHaveLength(2);
		expect(commits).toHaveBeenCalledTimes(2);
		manager.undo();
		manager.undo();
		expect(groundOf(scene)).toEqual({});
	});

	it('keeps one stroke when the tile source changes during the drag', () => {
		const scene = makeScene({});
		const manager = new CommandManager();
		const tool = new TileDrawTool(scene, manager);
		Object.assign(mapEditorState, {
			tileSource: 'autotile',
			selectedTerrain: 'grass',
			selectedStampTiles: [['tileset__ts__0']]
		});
		tool.onPointerDown(at(0, 0));
		mapEditorState.tileSource = 'tileset';
		tool.onPointerMove(at(1, 0));
		tool.onPointerUp(at(1, 0, false));
		expect(groundOf(scene)).toEqual({ '0': { '0': 'grass' }, '1': { '0': 'grass' } });
		expect(manager.undoStack).toHaveLength(1);
	});
});

describe('a point stroke keeps each changed cell once', () => {
	it.each([
		['autotile', { tileSource: 'autotile', selectedTerrain: 'grass' }, false, 'grass'],
		['stamp', { tileSource: 'tileset', selectedStampTiles: [['tileset__ts__0']] }, false, 'tileset__ts__0'],
		['erase', {}, true, null]
	] as const)(
		'%s: 1,000 pointer events over 20 cells are one step of 20 cells that undo and redo replay',
		(_, setup, erasing, value) => {
			// Row 3 holds sand in every other cell, so the eraser has something to take too.
			const start: TerrainGrid = {};
			for (let x = 0; x < 20; x += 2) start[x] = { '3': 'sand' };
			const scene = makeScene(deepCopy(start));
			const manager = new CommandManager();
			const tool = erasing ? new TileEraseTool(scene, manager) : new TileDrawTool(scene, manager);
			Object.assign(mapEditorState, { drawMode: 'point', ...setup });
			tool.onPointerDown(at(0, 3));
			for (let i = 1; i < 1000; i++) tool.onPointerMove(at(i % 20, 3));
			tool.onPointerUp(at(19, 3, false));
			const after = deepCopy(groundOf(scene));
			expect(getGridCell(7, 3, after)).toBe(value);
			expect(manager.undoStack).toHaveLength(1);
			const changes = (manager.undoStack[0] as LayerChangeCommand).changes;
			// The eraser changed only the 10 cells that held something.
			expect(changes).toHaveLength(erasing ? 10 : 20);
			expect(new Set(changes.map(([x, y]) => `${x},${y}`)).size).toBe(changes.length);
			expect(commits).toHaveBeenCalledTimes(1);
			manager.undo();
			expect(groundOf(scene)).toEqual(start);
			manager.redo();
			expect(groundOf(scene)).toEqual(after);
		}
	);
});

describe('a fast point stroke', () => {
	it.each([
		['autotile', { tileSource: 'autotile', selectedTerrain: 'grass' }, false, 'grass'],
		['stamp', { tileSource: 'tileset', selectedStampTiles: [['tileset__ts__0']] }, false, 'tileset__ts__0'],
		['erase', {}, true, null]
	] as const)(
		'%s: paints every cell on the line between two pointer samples, as one step',
		(_, setup, erasing, value) => {
			const start: TerrainGrid = {};
			for (let x = -2; x <= 12; x++) for (let y = -5; y <= 6; y++) (start[x] ??= {})[y] = 'sand';
			const scene = makeScene(deepCopy(start));
			const manager = new CommandManager();
			const tool = erasing ? new TileEraseTool(scene, manager) : new TileDrawTool(scene, manager);
			Object.assign(mapEditorState, { drawMode: 'point', ...setup });
			// Three samples far apart: across ten columns, then up seven rows and back left.
			const samples: [number, number][] = [
				[0, 0],
				[10, 4],
				[3, -3]
			];
			drag(tool, samples);
			const painted = Object.entries(groundOf(scene)).flatMap(([x, column]) =>
				Object.keys(start[x] ?? {})
					.filter((y) => (column[y] ?? null) === value)
					.map((y) => `${x},${y}`)
			);
			// 11 cells to (10, 4), 7 more to (3, -3): every sample, each cell a step from a painted one.
			expect(painted).toHaveLength(18);
			for (const [x, y] of samples) expect(painted).toContain(`${x},${y}`);
			const cells = painted.map((key) => key.split(',').map(Number));
			for (const [x, y] of cells) {
				const alone = !cells.some(
					([ox, oy]) => (ox !== x || oy !== y) && Math.abs(ox - x) <= 1 && Math.abs(oy - y) <= 1
				);
				expect(alone).toBe(false);
			}
			expect(manager.undoStack).toHaveLength(1);
			manager.undo();
			expect(groundOf(scene)).toEqual(start);
		}
	);
});

describe('stamps', () => {
	const [P, Q, R, S] = ['tileset__ts__0', 'tileset__ts__1', 'tileset__ts__100000', 'tileset__ts__100001'];
	const letters: Record<string, string> = { [P]: 'P', [Q]: 'Q', [R]: 'R', [S]: 'S' };

	function picture(grid: TerrainGrid, x0: number, x1: number, y0: number, y1: number): string[] {
		const rows: string[] = [];
		for (let y = y0; y <= y1; y++) {
			let row = '';
			for (let x = x0; x <= x1; x++) row += letters[getGridCell(x, y, grid) ?? ''] ?? '.';
			rows.push(row);
		}
		return rows;
	}

	it.each([
		{
			stamp: [
				[P, Q, P],
				[R, S, R]
			],
			hover: [10, 10],
			topLeft: { x: 9, y: 10 }
		},
		{ stamp: [[P]], hover: [10, 10], topLeft: { x: 10, y: 10 } },
		{ stamp: [[P, Q]], hover: [-3, 4], topLeft: { x: -3, y: 4 } },
		{
			stamp: [
				[P, Q, P, Q],
				[P, Q, P, Q],
				[P, Q, P, Q]
			],
			hover: [0, 0],
			topLeft: { x: -1, y: -1 }
		}
	])('anchors a stamp of width $stamp.0.length hovering $hover at $topLeft', ({ stamp, hover, topLeft }) => {
		mapEditorState.selectedStampTiles = stamp;
		const painter = new StampPainter(makeScene(), new CommandManager());
		expect(painter.anchor({ x: hover[0], y: hover[1] })).toEqual(topLeft);
	});

	it.each([
		{ mode: 'rectangle', from: [0, 0], to: [4, 2], box: [0, 4, 0, 2], rows: ['PQPQP', 'RSRSR', 'PQPQP'] },
		{ mode: 'rectangle', from: [4, 2], to: [0, 0], box: [0, 4, 0, 2], rows: ['PQPQP', 'RSRSR', 'PQPQP'] },
		// Tiling starts at the area's top-left corner, also over negative tiles.
		{ mode: 'rectangle', from: [-1, -1], to: [-3, -3], box: [-3, -1, -3, -1], rows: ['PQP', 'RSR', 'PQP'] },
		{ mode: 'ellipse', from: [0, 0], to: [3, 3], box: [0, 3, 0, 3], rows: ['.QPQ', 'RSRS', 'PQPQ', '.SRS'] }
	] as const)('tiles a $mode area from $from to $to', ({ mode, from, to, box, rows }) => {
		const scene = makeScene({ '0': { '0': 'sand' } });
		const before = deepCopy(groundOf(scene));
		const manager = new CommandManager();
		const tool = new TileDrawTool(scene, manager);
		Object.assign(mapEditorState, {
			tileSource: 'tileset',
			drawMode: mode,
			selectedStampTiles: [
				[P, Q],
				[R, S]
			]
		});
		drag(tool, [
			[from[0], from[1]],
			[7, 7],
			[to[0], to[1]]
		]);
		expect(picture(groundOf(scene), box[0], box[1], box[2], box[3])).toEqual(rows);
		// Cells the drag left return to what they held.
		expect(getGridCell(7, 7, groundOf(scene))).toBeNull();
		const after = deepCopy(groundOf(scene));
		expect([manager.undoStack.length, commits.mock.calls.length]).toEqual([1, 1]);
		manager.undo();
		expect(groundOf(scene)).toEqual(before);
		manager.redo();
		expect(groundOf(scene)).toEqual(after);
	});

	it('stamps along the pointer once per new tile and undoes the stroke exactly', () => {
		const scene = makeScene({ '5': { '5': 'sand' } });
		const manager = new CommandManager();
		const tool = new TileDrawTool(scene, manager);
		Object.assign(mapEditorState, { tileSource: 'tileset', drawMode: 'point', selectedStampTiles: [[P, Q]] });
		// Hovering remembers the tile, so the first move after the press on it stamps nothing more.
		tool.onPointerMove(at(4, 5, false));
		drag(tool, [
			[4, 5],
			[4, 5],
			[5, 6]
		]);
		expect(picture(groundOf(scene), 4, 6, 5, 6)).toEqual(['PQ.', '.PQ']);
		// One entry per changed cell: (5, 5) held sand before the stroke.
		expect((manager.undoStack[0] as LayerChangeCommand).changes).toEqual([
			['4', '5', null, P],
			['5', '5', 'sand', Q],
			['5', '6', null, P],
			['6', '6', null, Q]
		]);
		manager.undo();
		expect(groundOf(scene)).toEqual({ '5': { '5': 'sand' } });
	});

	it('paints nothing with an empty stamp or over a missing layer', () => {
		const scene = makeScene({});
		const manager = new CommandManager();
		const tool = new TileDrawTool(scene, manager);
		Object.assign(mapEditorState, { tileSource: 'tileset', drawMode: 'point', selectedStampTiles: [] });
		drag(tool, [
			[0, 0],
			[3, 3]
		]);
		expect(manager.undoStack).toHaveLength(0);
		Object.assign(mapEditorState, { drawMode: 'rectangle', selectedStampTiles: [[P]] });
		activeTerrainLayer.set('nowhere');
		drag(tool, [
			[0, 0],
			[3, 3]
		]);
		expect([groundOf(scene), manager.undoStack.length]).toEqual([{}, 0]);
	});
});
