import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type Phaser from 'phaser';
import { storyMaps, type StoryMap } from '$model';

vi.mock('$env/dynamic/public', () => ({ env: {} }));
// The game objects need a canvas (the end-to-end tests make them); here the records are checked.
vi.mock('$runtime/collisions/collision-rectangle', () => ({ CollisionRectangle: class {} }));
vi.mock('$runtime/actors/map-object-sprite', () => ({ spawnMapObject: vi.fn(), MapObjectPreview: class {} }));

const { CommandManager } = await import('../command-manager.svelte');
const { resetMapEditorState, mapEditorState } = await import('../map-editor-state.svelte');
const { resetPointerTileMemory } = await import('../snapping');
const { handleAt, resizedBounds } = await import('./collision-handles');
const { DrawCollisionTool } = await import('./draw-collision-tool');
const { PlaceMapObjectTool } = await import('./place-map-object-tool');
const { MoveMapObjectCommand, RemoveCollisionCommand, UpdateCollisionCommand } =
	await import('./object-commands');
const { acquireHoverCursor, releaseHoverCursor } = await import('./hover-cursor');
const { spawnMapObject } = await import('$runtime/actors/map-object-sprite');

type Scene = ConstructorParameters<typeof DrawCollisionTool>[0];

function makeScene(map: Partial<StoryMap> = {}): Scene {
	return {
		map: { id: 'm1', tileSize: 16, mapObjects: [], mapCollisions: [], ...map },
		collisions: [],
		inGameMapObjects: []
	} as unknown as Scene;
}

const pointer = (worldX: number, worldY: number, isDown = true, button = 0) =>
	({ worldX, worldY, isDown, button }) as unknown as Phaser.Input.Pointer;

beforeEach(() => {
	resetMapEditorState();
	resetPointerTileMemory();
	vi.spyOn(storyMaps, 'updateMap').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('collision handles', () => {
	const box = { x: 10, y: 20, width: 30, height: 10 };
	it.each([
		[{ x: 12, y: 25 }, 'w'],
		[{ x: 8, y: 25 }, 'w'],
		[{ x: 41, y: 25 }, 'e'],
		[{ x: 25, y: 19 }, 'n'],
		[{ x: 25, y: 32 }, 's'],
		[{ x: 11, y: 21 }, 'nw'],
		[{ x: 40, y: 30 }, 'se'],
		[{ x: 40, y: 20 }, 'ne'],
		[{ x: 10, y: 30 }, 'sw'],
		[{ x: 25, y: 25 }, null],
		[{ x: 25, y: 40 }, null]
	])('a press at %o is handle %s', (point, handle) => {
		expect(handleAt(box, point)).toBe(handle);
	});

	it.each([
		['w', { x: 80, y: 25 }, { x: 38, y: 20, width: 2, height: 10 }],
		['n', { x: 0, y: 99 }, { x: 10, y: 28, width: 30, height: 2 }],
		['se', { x: 5, y: 5 }, { x: 10, y: 20, width: 2, height: 2 }],
		['e', { x: 52, y: 0 }, { x: 10, y: 20, width: 42, height: 10 }]
	] as const)('resizing with %s to %o gives %o (no side under 2)', (handle, point, bounds) => {
		expect(resizedBounds(box, handle, point)).toEqual(bounds);
	});
});

describe('drawing collisions', () => {
	it.each([
		[[40, 40], [40, 60], []],
		[[60, 60], [40, 44], [{ x: 40, y: 44, width: 20, height: 16 }]],
		// Corners snap to the 4 px grid.
		[[9, 9], [21, 11], [{ x: 8, y: 8, width: 12, height: 4 }]]
	])('a drag from %o to %o adds %o', (from, to, added) => {
		const scene = makeScene();
		const manager = new CommandManager();
		const tool = new DrawCollisionTool(scene, manager);
		tool.onPointerDown(pointer(from[0], from[1]));
		tool.onPointerMove(pointer(to[0], to[1]));
		tool.onPointerUp(pointer(to[0], to[1], false));
		expect(scene.map.mapCollisions!.map(({ inGameId: _, ...bounds }) => bounds)).toEqual(added);
		expect(manager.undoStack).toHaveLength(added.length);
	});

	it('undo removes the rectangle and redo brings it back with the same id; updates and removals undo exactly', () => {
		const scene = makeScene({ mapCollisions: [{ inGameId: 'old', x: 0, y: 0, width: 8, height: 8 }] });
		const manager = new CommandManager();
		const tool = new DrawCollisionTool(scene, manager);
		tool.onPointerDown(pointer(20, 20));
		tool.onPointerUp(pointer(32, 28, false));
		const drawn = structuredClone(scene.map.mapCollisions);
		manager.undo();
		expect(scene.map.mapCollisions).toEqual([drawn![0]]);
		manager.redo();
		expect(scene.map.mapCollisions).toEqual(drawn);

		manager.commitAndExecute(new UpdateCollisionCommand(scene, 'old', { x: 4, y: 4, width: 2, height: 6 }));
		manager.commitAndExecute(new RemoveCollisionCommand(scene, drawn![1].inGameId));
		expect(scene.map.mapCollisions).toEqual([{ inGameId: 'old', x: 4, y: 4, width: 2, height: 6 }]);
		manager.undo();
		manager.undo();
		expect(scene.map.mapCollisions).toEqual(drawn);
	});
});

describe('placing map objects', () => {
	it('places once per snapped point, and undo then redo keeps the placement id', () => {
		const scene = makeScene();
		const manager = new CommandManager();
		const tool = new PlaceMapObjectTool(scene, manager);
		mapEditorState.selectedMapObject = 'crate';
		tool.onPointerUp(pointer(33, 50, false));
		tool.onPointerUp(pointer(34, 51, false));
		tool.onPointerUp(pointer(33, 50, false, 2));
		// gridSize 4 plus half the 16 px tile.
		expect(scene.map.mapObjects).toEqual([
			{ id: expect.any(String), mapObjectId: 'crate', position: { x: 40, y: 56 } }
		]);
		const placed = structuredClone(scene.map.mapObjects);
		manager.undo();
		expect(scene.map.mapObjects).toEqual([]);
		manager.redo();
		expect(scene.map.mapObjects).toEqual(placed);
		expect(spawnMapObject).toHaveBeenCalledTimes(2);
	});

	it('records a move that did not move as a step that changes nothing', () => {
		const placement = { id: 'p1', mapObjectId: 'crate', position: { x: 8, y: 8 } };
		const scene = makeScene({ mapObjects: [structuredClone(placement)] });
		const manager = new CommandManager();
		manager.commitAndExecute(new MoveMapObjectCommand(scene, { x: 8, y: 8 }, 'p1'));
		manager.commitAndExecute(new MoveMapObjectCommand(scene, { x: 20, y: 4 }, 'p1'));
		manager.undo();
		manager.undo();
		expect([scene.map.mapObjects, manager.undoStack.length]).toEqual([[placement], 0]);
	});
});

it('keeps the cursor until the last hover share is given back', () => {
	const scene = {};
	acquireHoverCursor(scene);
	acquireHoverCursor(scene);
	expect([releaseHoverCursor(scene), releaseHoverCursor(scene), releaseHoverCursor(scene)]).toEqual([
		false,
		true,
		true
	]);
});
