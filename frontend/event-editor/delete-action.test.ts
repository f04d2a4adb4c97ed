import { get } from 'svelte/store';
import { beforeEach, describe, expect, it } from 'vitest';
import { activeMap, storyStore, type ActionEntry } from '$model';
import { resetModel, storyWithMaps } from '$model/testing/fake-game';
import { toastStore } from '$shell/toasts/toast-store.svelte';
import { deleteActionWithUndo } from './delete-action';

const wait = (id: string): ActionEntry => ({ id, type: 'waitTimerAction', name: id });
const map = () => get(storyStore).maps[0];
const ids = (list: ActionEntry[]) => list.map((action) => action.id);
const nested = () => (map().storyEvents[0].actions[0] as { actions: ActionEntry[] }).actions;

function undoLastToast() {
	const toast = toastStore.toasts.at(-1)!;
	toast.actions!.find((action) => action.label === 'Undo')!.onClick();
	return toast.message;
}

beforeEach(() => {
	resetModel(
		storyWithMaps({
			id: 'A',
			initialActions: [
				{
					id: 'ch',
					type: 'choicesAction',
					name: 'Show choices',
					choices: [{ text: 'Go', choiceId: 'c0', storyEventId: 'hidden' }]
				}
			],
			storyEvents: [
				{
					id: 'ev',
					name: 'Event',
					actions: [
						{
							isConditional: true,
							id: 'if',
							variableId: 'v',
							comparison: '=',
							eqaulsTo: { type: 'constant', value: 1 },
							actions: ['n1', 'n2', 'n3', 'n4'].map(wait)
						}
					]
				},
				{ id: 'hidden', name: 'Hidden', hidden: true, actions: [wait('h')] },
				{ id: 'after', name: 'After', actions: [] }
			]
		})
	);
	activeMap.setStartScene('A');
	toastStore.toasts.splice(0);
});

describe('deleting an action and undoing', () => {
	it.each([
		['n3', 2],
		['n1', 0]
	])('%s of a conditional goes back to position %i', (id, position) => {
		deleteActionWithUndo(id);
		expect(ids(nested())).not.toContain(id);
		expect(undoLastToast()).toBe('Action deleted');
		expect(ids(nested())).toEqual(['n1', 'n2', 'n3', 'n4']);
		expect(ids(nested())[position]).toBe(id);
	});

	it('a conditional says so', () => {
		deleteActionWithUndo('if');
		expect(map().storyEvents[0].actions).toEqual([]);
		expect(undoLastToast()).toBe('Conditional deleted');
		expect(ids(nested())).toHaveLength(4);
	});

	it('a choices action takes its hidden events and brings them back where they stood', () => {
		deleteActionWithUndo('ch');
		expect(ids(map().storyEvents as never)).toEqual(['ev', 'after']);
		undoLastToast();
		expect(ids(map().initialActions)).toEqual(['ch']);
		expect(ids(map().storyEvents as never)).toEqual(['ev', 'hidden', 'after']);
		expect(map().storyEvents[1].actions[0].id).toBe('h');
	});
});
