import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ActionEntry } from '../actions';
import { resetModel, storyWithMaps } from '../testing/fake-game';
import { activeMap } from './active-map';
import { mapStoryEvents, storyEventIds } from './map-story-events';
import { storyStore } from './story-store';

const hidden = (id: string) => ({ id, name: id, actions: [], hidden: true });
const visible = (id: string, actions: ActionEntry[] = []) => ({ id, name: id, actions });

beforeEach(() => {
	resetModel(
		storyWithMaps(
			{
				id: 'm',
				storyEvents: [visible('v1'), hidden('h1'), hidden('h2'), visible('v2'), hidden('h3')]
			},
			{ id: 'bare', storyEvents: undefined }
		)
	);
	activeMap.setStartScene('m');
});
afterEach(() => vi.restoreAllMocks());

describe('new story events', () => {
	it('count only visible events when numbering', () => {
		const id = mapStoryEvents.add('m');
		expect(mapStoryEvents.find(id!)).toEqual({ id, name: 'Event 3', actions: [] });
		const hiddenId = mapStoryEvents.add('m', { hidden: true });
		expect(mapStoryEvents.find(hiddenId!)).toMatchObject({ name: 'Event 4', hidden: true });
		expect(get(storyEventIds)).toHaveLength(7);
	});

	it('create the list of a map that has none, and refuse a missing map', () => {
		const id = mapStoryEvents.add('bare');
		expect(get(storyStore).maps[1].storyEvents).toEqual([{ id, name: 'Event 1', actions: [] }]);
		expect(mapStoryEvents.add('nowhere')).toBeNull();
	});
});

describe('story event edits', () => {
	it('replace an action nested inside an event and warn when it is not there', () => {
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		const inner: ActionEntry = { id: 'inner', type: 'waitTimerAction' };
		mapStoryEvents.insertAt(
			visible('e', [
				{
					isConditional: true,
					id: 'c',
					variableId: '',
					comparison: '=',
					eqaulsTo: { type: 'constant', value: '' },
					actions: [inner]
				}
			]),
			0,
			'm'
		);
		mapStoryEvents.updateAction({ ...inner, duration: 5 }, 'm', 'e');
		const conditional = mapStoryEvents.find('e')!.actions[0] as { actions: ActionEntry[] };
		expect(conditional.actions[0]).toEqual({ id: 'inner', type: 'waitTimerAction', duration: 5 });
		mapStoryEvents.updateAction(inner, 'm', 'nope');
		mapStoryEvents.updateAction({ id: 'ghost', type: 'x' }, 'm', 'e');
		mapStoryEvents.updateAction(inner, 'nowhere', 'e');
		expect(warn.mock.calls.map((call) => call[0])).toEqual([
			'Could not get event',
			'Could not update action, action not found',
			'Could not get map index'
		]);
	});

	it('list the Add event actions of the active map at every depth', () => {
		const add = (id: string, instanceId?: string): ActionEntry => ({
			id,
			type: 'addStoryEventAction',
			instanceId
		});
		mapStoryEvents.insertAt(
			visible('e', [
				add('top', 'i1'),
				add('no-instance'),
				{
					isConditional: true,
					id: 'c',
					variableId: '',
					comparison: '=',
					eqaulsTo: { type: 'constant', value: '' },
					actions: [add('deep', 'i2')]
				}
			]),
			0,
			'm'
		);
		expect(mapStoryEvents.addStoryEventActions().map((action) => action.id)).toEqual(['top', 'deep']);
		mapStoryEvents.remove('e');
		expect(mapStoryEvents.addStoryEventActions()).toEqual([]);
	});
});
