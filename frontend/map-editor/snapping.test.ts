import { get } from 'svelte/store';
import { afterEach, describe, expect, it, vi } from 'vitest';

vi.mock('$env/dynamic/public', () => ({ env: {} }));

const { gridSize, snapToGrid } = await import('./editor-stores');
const { mapEditorState, resetMapEditorState } = await import('./map-editor-state.svelte');
const snapping = await import('./snapping');
const {
	isNewPointerTile,
	pointerToTile,
	resetPointerTileMemory,
	snapGridPoint,
	snapPlacementPosition,
	usableGridSize
} = snapping;

afterEach(() => {
	resetMapEditorState();
	snapToGrid.set(true);
	gridSize.set(4);
	resetPointerTileMemory();
});

const scene = { map: { tileSize: 16 } };
const at = (worldX: number, worldY: number) => ({ worldX, worldY });

describe('snapping', () => {
	it.each([
		// snap, tool, placement, grid point
		[true, 'placeMapObject', { x: 16, y: 20 }, { x: 12, y: 12 }],
		[false, 'placeMapObject', { x: 10, y: 13 }, { x: 10, y: 13 }],
		[true, 'tileDraw', { x: 10, y: 13 }, { x: 12, y: 12 }],
		[true, 'tileErase', { x: 10, y: 13 }, { x: 12, y: 12 }]
	])('world (10, 13), grid 4, tile 16, snap %s, tool %s', (snap, tool, placement, point) => {
		snapToGrid.set(snap);
		mapEditorState.mapTool = tool;
		expect(snapPlacementPosition(at(10, 13), scene)).toEqual(placement);
		expect(snapGridPoint(at(10, 13), scene)).toEqual(point);
	});

	it('rounds halves up and negatives toward lower values', () => {
		expect(snapGridPoint(at(2, -2), scene)).toEqual({ x: 4, y: 0 });
		expect(snapGridPoint(at(-2.1, -6), scene)).toEqual({ x: -4, y: -4 });
		mapEditorState.mapTool = 'placeMapObject';
		expect(snapPlacementPosition(at(-1, -5), { map: {} })).toEqual({ x: -4, y: -8 });
	});

	it.each([0, -8, Number.NaN, Number.POSITIVE_INFINITY, '' as unknown as number, null as unknown as number])(
		'snaps as 1 with a grid size of %s',
		(size) => {
			gridSize.set(size);
			mapEditorState.mapTool = 'placeMapObject';
			expect(usableGridSize(get(gridSize))).toBe(1);
			expect(snapGridPoint(at(10.4, 13.6), scene)).toEqual({ x: 10, y: 14 });
			expect(snapPlacementPosition(at(10.4, 13.6), scene)).toEqual({ x: 18, y: 21 });
		}
	);

	it('finds tiles by the plain floor while a tile tool is active', () => {
		mapEditorState.mapTool = 'tileDraw';
		expect(pointerToTile(at(31.9, -0.1), scene)).toEqual({ x: 1, y: -1 });
	});

	it('answers a new tile only when the point changed', () => {
		expect(
			[
				{ x: 1, y: 2 },
				{ x: 1, y: 2 },
				{ x: 2, y: 2 },
				{ x: 1, y: 2 }
			].map(isNewPointerTile)
		).toEqual([true, false, true, true]);
	});
});
