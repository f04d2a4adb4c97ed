import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activeMap, storyStore, type ActionEntry } from '$model';
import { resetModel, storyWithMaps } from '$model/testing/fake-game';
import { initialMapActionIds, initialMapActions } from './initial-map-actions';

const wait = (id: string, time = 1): ActionEntry => ({ id, type: 'waitTimerAction', name: id, time });
const startOf = (mapId: string) => get(storyStore).maps.find((map) => map.id === mapId)?.initialActions;

beforeEach(() => {
	resetModel(
		storyWithMaps({ id: 'A', initialActions: [wait('a1')] }, { id: 'B', initialActions: undefined })
	);
	activeMap.setStartScene('A');
});
afterEach(() => vi.restoreAllMocks());

describe('the start list store', () => {
	it('reads the active map and writes any map, creating a missing list on append', () => {
		expect(get(initialMapActionIds)).toEqual(['a1']);
		initialMapActions.addAction(wait('b1'), 'B');
		expect(startOf('B')?.map((action) => action.id)).toEqual(['b1']);
		initialMapActions.updateActiveMapAction(wait('a1', 5));
		initialMapActions.addAction(wait('a2'), 'A');
		initialMapActions.removeAction('a1', 'A');
		expect(get(initialMapActions)).toEqual([wait('a2')]);
		activeMap.clear();
		expect(get(initialMapActions)).toEqual([]);
	});

	it.each([
		['append to a missing map', () => initialMapActions.addAction(wait('x'), 'nope'), 'Could not get map'],
		['replace on a missing map', () => initialMapActions.setActions([], 'nope'), 'Could not get map index'],
		[
			'update a missing action',
			() => initialMapActions.updateAction(wait('x'), 'A'),
			'Could not update action, action not found'
		],
		[
			'update without an active map',
			() => (activeMap.clear(), initialMapActions.updateActiveMapAction(wait('a1'))),
			'Cannot update action, no active map'
		]
	])('%s logs and changes nothing', (_name, write, message) => {
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		const before = JSON.stringify(get(storyStore));
		write();
		expect(warn).toHaveBeenCalledWith(message);
		expect(JSON.stringify(get(storyStore))).toBe(before);
	});
});
