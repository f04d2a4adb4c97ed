import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ActionEntry } from '../actions';
import { countNotifications, resetModel, storyWithMaps } from '../testing/fake-game';
import { activeMap } from './active-map';
import { mapActions } from './map-actions';
import { storyStore } from './story-store';

const action = (id: string, type = 'waitTimerAction'): ActionEntry => ({ id, type, name: id });
const conditional = (id: string, actions: ActionEntry[]): ActionEntry => ({
	isConditional: true,
	id,
	variableId: 'v',
	comparison: '=',
	eqaulsTo: { type: 'constant', value: true },
	actions
});
const choices = (id: string, ...eventIds: string[]): ActionEntry => ({
	id,
	type: 'choicesAction',
	name: 'Show choices',
	text: 'Which way?',
	choices: eventIds.map((storyEventId, i) => ({ text: `Way ${i}`, choiceId: `c${i}`, storyEventId }))
});
const event = (id: string, actions: ActionEntry[] = [], hidden?: boolean) => ({
	id,
	name: id,
	actions,
	...(hidden ? { hidden } : {})
});

function eventIds(): string[] {
	return get(storyStore).maps[0].storyEvents.map((e) => e.id);
}

beforeEach(() => {
	resetModel(
		storyWithMaps({
			id: 'm',
			initialActions: [
				choices('ch', 'left', 'right'),
				conditional('if', [choices('inner', 'up')]),
				action('a')
			],
			storyEvents: [event('left', [], true), event('right', [], true), event('up', [], true), event('plain')]
		})
	);
	activeMap.setStartScene('m');
});
afterEach(() => vi.restoreAllMocks());

describe('removing actions', () => {
	it('a choices action takes the events of its choices with it, in one update', () => {
		const notifications = countNotifications(storyStore);
		mapActions.removeAction('ch');
		notifications.unsubscribe();
		expect(notifications.count).toBe(1);
		expect(get(mapActions).map((entry) => entry.id)).toEqual(['if', 'a']);
		expect(eventIds()).toEqual(['up', 'plain']);
	});

	it('removing a conditional that holds a choices action leaves the events', () => {
		mapActions.removeAction('if');
		expect(eventIds()).toEqual(['left', 'right', 'up', 'plain']);
	});

	it('works inside a conditional', () => {
		mapActions.removeAction('inner', '', 'if');
		expect(mapActions.findAction(get(mapActions), 'inner')).toBeUndefined();
		expect(eventIds()).toEqual(['left', 'right', 'plain']);
	});
});

describe('editing lists', () => {
	it('adds, inserts and updates in the chosen list', () => {
		mapActions.addAction(action('front'), '', '', { addToFront: true });
		mapActions.insertAction(action('before-a'), 'a', 'before');
		mapActions.insertAction(action('after-a'), 'a', 'after');
		mapActions.insertAction(action('end'), 'missing', 'before');
		expect(get(mapActions).map((entry) => entry.id)).toEqual([
			'front',
			'ch',
			'if',
			'before-a',
			'a',
			'after-a',
			'end'
		]);
		mapActions.addAction(action('nested'), '', 'if');
		mapActions.addAction(action('in-event'), 'plain');
		mapActions.updateAction({ ...action('nested'), name: 'Renamed' }, '', 'if');
		expect(mapActions.findActionParent(get(mapActions), 'nested')).toEqual({
			conditionalId: 'if',
			action: { id: 'nested', type: 'waitTimerAction', name: 'Renamed' }
		});
		expect(get(storyStore).maps[0].storyEvents[3].actions.map((entry) => entry.id)).toEqual(['in-event']);
	});

	it('does nothing, without notifying, when the list cannot be found', () => {
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		const notifications = countNotifications(storyStore);
		mapActions.addAction(action('x'), 'no-such-event');
		mapActions.addAction(action('x'), '', 'a'); // not a conditional
		mapActions.setActions([], '', '', 'no-such-map');
		expect(notifications.count).toBe(0);
		expect(warn).toHaveBeenCalledWith('Could not get map');
		activeMap.clear();
		mapActions.removeAction('a');
		expect(get(mapActions)).toEqual([]);
	});

	it('replaces a whole list in place, on another map too', () => {
		const held = get(storyStore).maps[0].initialActions;
		mapActions.setActions([action('only')], '', '', 'm');
		expect(held.map((entry) => entry.id)).toEqual(['only']);
		expect(mapActions.getAllActions()?.map((entry) => entry.id)).toEqual(['only']);
	});

	it('names Add event actions by what they do', () => {
		expect(mapActions.actionDisplayName(action('x', 'addStoryEventAction'))).toBe('Add event');
		expect(mapActions.actionDisplayName(action('Wait'))).toBe('Wait');
	});
});
