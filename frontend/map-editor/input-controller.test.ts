import '$runtime/testing/canvas-2d-stub';
import Phaser from 'phaser';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('$env/dynamic/public', () => ({ env: {} }));
vi.mock('$runtime/terrain/terrain-layers', () => ({
	rebuildTerrainLayer: vi.fn(),
	updateTerrainCells: vi.fn()
}));
// The framework's own ES build: its package entry needs a debugging add-on that is not installed.
vi.mock('phaser', async () => {
	// @ts-expect-error the ES build carries no declarations of its own
	const built = await import('phaser/dist/phaser.esm.js');
	return { ...built, default: built.default ?? built };
});
// The gesture recognisers want the framework as a global; these tests send no gestures.
vi.mock('phaser3-rex-plugins/plugins/gestures.js', () => {
	class Recogniser {
		on() {}
		destroy() {}
	}
	return { Pan: Recogniser, Pinch: Recogniser };
});
import { storyMaps, type StoryMap } from '$model';
import { commitSceneMap } from './commit-scene-map';
import { mapPointerCallbacks } from './editor-stores';
import { mapEditorState, resetMapEditorState } from './map-editor-state.svelte';
import type { MapSceneLike } from './scene-types';
import { resetPointerTileMemory } from './snapping';
import { activeTerrainLayer } from './painting/terrain-paint';
import './painting/register';
import { ToolsController } from './tools-controller';

/** A scene with what the input controller hooks: input and scene events, and a canvas in "game". */
function makeScene(mapId: string) {
	const canvas = document.createElement('canvas');
	const input = Object.assign(new Phaser.Events.EventEmitter(), {
		keyboard: Object.assign(new Phaser.Events.EventEmitter(), { addKey: () => ({ isDown: false }) }),
		mouse: { disableContextMenu: () => {} },
		setDefaultCursor: () => {},
		activePointer: pointer(0, 0, false)
	});
	const map = {
		id: mapId,
		tileSize: 16,
		terrainLayers: [{ id: 'ground', name: 'Ground', terrainGrid: {} }]
	} as unknown as StoryMap;
	const scene = {
		map,
		story: { terrains: [{ id: 'grass', tileSize: 16 }], terrainTilesets: [] },
		tilemapLayers: {},
		input,
		events: new Phaser.Events.EventEmitter(),
		game: { canvas },
		sys: {}
	};
	return { scene: scene as unknown as MapSceneLike, input, canvas };
}

/** A left-button pointer over tile (x, y). */
function pointer(x: number, y: number, down = true) {
	return {
		worldX: x * 16 + 1,
		worldY: y * 16 + 1,
		isDown: down,
		button: 0,
		leftButtonDown: () => down,
		middleButtonDown: () => false,
		rightButtonDown: () => false
	} as unknown as Phaser.Input.Pointer;
}

let writes: string[];
let controllers: ToolsController[];

function editor(mapId: string) {
	const made = makeScene(mapId);
	const controller = new ToolsController(made.scene);
	controllers.push(controller);
	return { ...made, controller, history: controller.commandManager };
}

beforeEach(() => {
	resetMapEditorState();
	resetPointerTileMemory();
	activeTerrainLayer.set('ground');
	writes = [];
	controllers = [];
	vi.spyOn(storyMaps, 'updateMap').mockImplementation((map) => void writes.push(map.id));
	Object.assign(mapEditorState, { mapTool: 'tileDraw', tileSource: 'autotile', selectedTerrain: 'grass' });
});

afterEach(() => {
	for (const controller of controllers) controller.destroy();
	vi.restoreAllMocks();
	mapPointerCallbacks.set(null);
	document.body.innerHTML = '';
});

describe('a stroke of one map', () => {
	it("never holds another map's writes back, and ends as one step when its scene sleeps or shuts down", () => {
		for (const stop of [Phaser.Scenes.Events.SLEEP, Phaser.Scenes.Events.SHUTDOWN]) {
			const a = editor('A');
			const b = { scene: makeScene('B').scene };
			writes = [];
			a.input.emit(Phaser.Input.Events.POINTER_DOWN, pointer(1, 1));
			a.input.emit(Phaser.Input.Events.POINTER_MOVE, pointer(2, 1));
			// Another map's edit reaches the story at once.
			commitSceneMap(b.scene);
			expect(writes).toEqual(['B']);
			// The scene stops getting input mid-stroke (another map shown, or the game restarted).
			a.scene.events.emit(stop);
			expect(a.history.undoStack, stop).toHaveLength(1);
			expect(writes).toEqual(['B', 'A']);
			// Its next write goes straight through: no batch was left open.
			commitSceneMap(a.scene);
			expect(writes).toEqual(['B', 'A', 'A']);
			a.history.undo();
			expect(a.scene.map.terrainLayers[0].terrainGrid).toEqual({});
		}
	});
});

describe('a release off the map', () => {
	it("ends a picker's drag where it last was, and the pointer coming back moves nothing", () => {
		const { input } = editor('A');
		mapEditorState.mapTool = 'pickArea';
		const calls: string[] = [];
		mapPointerCallbacks.set({
			onPointerDown: (point) => (calls.push(`down ${point.x}`), true),
			onPointerMove: (point) => (calls.push(`move ${point.x}`), true),
			onPointerUp: (point) => (calls.push(`up ${point.x}`), true)
		});
		input.emit(Phaser.Input.Events.POINTER_DOWN, pointer(1, 1));
		input.emit(Phaser.Input.Events.POINTER_MOVE, pointer(3, 1));
		input.emit(Phaser.Input.Events.POINTER_UP_OUTSIDE, pointer(40, 1, false));
		input.emit(Phaser.Input.Events.POINTER_MOVE, pointer(5, 1, false));
		expect(calls).toEqual(['down 16', 'move 48', 'up 48', 'move 80']);
	});

	it('that went unseen ends the drag at the next move without a button', () => {
		const { input } = editor('A');
		mapEditorState.mapTool = 'pickArea';
		const calls: string[] = [];
		mapPointerCallbacks.set({
			onPointerDown: (point) => (calls.push(`down ${point.x}`), true),
			onPointerMove: (point) => (calls.push(`move ${point.x}`), true),
			onPointerUp: (point) => (calls.push(`up ${point.x}`), true)
		});
		input.emit(Phaser.Input.Events.POINTER_DOWN, pointer(1, 1));
		input.emit(Phaser.Input.Events.POINTER_MOVE, pointer(2, 1));
		input.emit(Phaser.Input.Events.POINTER_MOVE, pointer(6, 1, false));
		expect(calls).toEqual(['down 16', 'move 32', 'up 32', 'move 96']);
	});
});

describe('Escape', () => {
	function setUp(focus: 'input' | 'select' | 'button' | 'body') {
		const made = editor('A');
		const game = document.createElement('div');
		game.id = 'game';
		game.append(made.canvas);
		const panel = document.createElement('div');
		const field = document.createElement(focus === 'body' ? 'div' : focus);
		if (focus === 'button') field.textContent = 'Row';
		panel.append(field);
		document.body.append(game, panel);
		// The controller looks for the canvas when it is made: make it again now that it is in place.
		made.controller.destroy();
		const controller = new ToolsController(made.scene);
		controllers.push(controller);
		return { ...made, controller, field };
	}

	it.each([
		// where the pointer is, what was pressed last, what has the focus -> whether the pan tool is chosen
		['over the map', 'map', 'body', true],
		['over the map', 'panel', 'button', true],
		['over the map', 'panel', 'input', false],
		['over the map', 'panel', 'select', false],
		['over the panel', 'map', 'body', true],
		['over the panel', 'panel', 'body', false],
		['over the panel', 'panel', 'button', false],
		['over the panel', 'map', 'select', false]
	] as const)('pointer %s, last press on the %s, focus on %s: %s', (where, pressed, focus, pans) => {
		const { canvas, controller, field } = setUp(focus === 'body' ? 'body' : focus);
		(pressed === 'map' ? canvas : field).dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
		if (focus !== 'body') (field as HTMLElement).focus();
		else (document.activeElement as HTMLElement | null)?.blur?.();
		if (where === 'over the map') canvas.dispatchEvent(new PointerEvent('pointerenter'));
		const event = new KeyboardEvent('keydown', { key: 'Escape' });
		Object.defineProperty(event, 'target', { value: document.activeElement });
		controller.inputCtrl.onEscape(event);
		expect(mapEditorState.mapTool).toBe(pans ? 'panCamera' : 'tileDraw');
	});

	it('keeps the tool of a mounted area input, even over the map', () => {
		const { canvas, controller } = setUp('body');
		controller.setActiveTool('pickArea');
		mapPointerCallbacks.set({ onPointerDown: () => true });
		canvas.dispatchEvent(new PointerEvent('pointerenter'));
		controller.inputCtrl.onEscape(new KeyboardEvent('keydown', { key: 'Escape' }));
		expect(mapEditorState.mapTool).toBe('pickArea');
		mapPointerCallbacks.set(null);
		controller.inputCtrl.onEscape(new KeyboardEvent('keydown', { key: 'Escape' }));
		expect(mapEditorState.mapTool).toBe('panCamera');
	});
});
