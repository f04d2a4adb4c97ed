import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ActionEntry } from './actions';
import { flattenActions, isTilesetTileId, makeTilesetTileId, parseTerrainTileId, type StoryMap } from './map';

afterEach(() => vi.restoreAllMocks());

describe('tileset tile ids', () => {
	it.each([
		['abc', 2, 7, 'tileset__abc__700002'],
		['abc', 0, 0, 'tileset__abc__0'],
		['my-sheet_1', 99999, 3, 'tileset__my-sheet_1__399999']
	])('tileset %s column %i row %i is %s and parses back', (tilesetId, x, y, cell) => {
		expect(makeTilesetTileId(tilesetId, x, y)).toBe(cell);
		expect(isTilesetTileId(cell)).toBe(true);
		expect(parseTerrainTileId(cell)).toEqual({
			tilesetId,
			tileNumber: x + y * 100000,
			tileX: x,
			tileY: y,
			valid: true
		});
	});

	it('refuses a tileset id holding the separator', () => {
		expect(() => makeTilesetTileId('a__b', 0, 0)).toThrow('Tileset ID cannot contain "__" delimiter');
	});

	it.each([
		['tileset__x', false],
		['grass-autotile', false],
		['tilesetfoo__a__1', false],
		['tileset____1', true],
		[42, false],
		[null, false]
	])('%j is a tileset tile id: %s', (value, expected) => {
		expect(isTilesetTileId(value)).toBe(expected);
	});

	it.each([
		['tileset__x', 'ParseTerrainTileId error: Not a terrain tile'],
		['tileset____5', 'ParseTerrainTileId error: Invalid tileset ID or tile number'],
		['tileset__abc__nope', 'ParseTerrainTileId error: Invalid tileset ID or tile number']
	])('%j parses as invalid and warns', (cell, warning) => {
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		expect(parseTerrainTileId(cell).valid).toBe(false);
		expect(warn).toHaveBeenCalledWith(warning);
	});

	it('keeps a tileset id that itself is split across parts', () => {
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		// Only ids made elsewhere can hold "__"; the middle parts are joined back.
		expect(parseTerrainTileId('tileset__a__b__100001')).toMatchObject({
			tilesetId: 'a__b',
			tileX: 1,
			tileY: 1
		});
	});
});

describe('flattenActions', () => {
	const action = (id: string): ActionEntry => ({ id, type: 'waitTimerAction' });
	const conditional = (id: string, actions: ActionEntry[]): ActionEntry => ({
		isConditional: true,
		id,
		variableId: 'v',
		comparison: '=',
		eqaulsTo: { type: 'constant', value: 1 },
		actions
	});
	const ids = (list: ActionEntry[]) => list.map((entry) => entry.id);

	it('opens nested conditionals after the lists that hold them', () => {
		const map = { initialActions: [conditional('c1', [action('a'), conditional('c2', [action('b')])])] };
		expect(ids(flattenActions(map as Partial<StoryMap>))).toEqual(['c1', 'a', 'c2', 'b']);
	});

	it('takes initial actions, then events in order, then sibling conditionals last-found first', () => {
		const map = {
			initialActions: [action('i1'), conditional('ci', [action('ci-a')])],
			storyEvents: [
				{ id: 'e1', name: 'E1', actions: [action('e1-a'), conditional('ce1', [action('ce1-a')])] },
				{ id: 'e2', name: 'E2', actions: [conditional('ce2', [])] }
			]
		};
		expect(ids(flattenActions(map as Partial<StoryMap>))).toEqual([
			'i1',
			'ci',
			'e1-a',
			'ce1',
			'ce2',
			'ce1-a',
			'ci-a'
		]);
	});

	it('reads missing or malformed lists as empty', () => {
		expect(flattenActions(undefined)).toEqual([]);
		expect(flattenActions({} as Partial<StoryMap>)).toEqual([]);
		expect(
			ids(flattenActions({ initialActions: 'x', storyEvents: [null, { actions: [action('z')] }] } as never))
		).toEqual(['z']);
	});
});
