import { get } from 'svelte/store';
import { beforeEach, describe, expect, it } from 'vitest';
import { activeMap, storyStore, type ActionEntry } from '$model';
import { resetModel, storyWithMaps } from '$model/testing/fake-game';
import { moveActionsInList } from './action-commands';
import { snapshotActionList } from './action-lists';
import { actionUndoManager } from './action-undo.svelte';

const wait = (id: string, time = 1): ActionEntry => ({ id, type: 'waitTimerAction', name: id, time });
const start = (mapId = 'A') => get(storyStore).maps.find((map) => map.id === mapId)!.initialActions;
const ids = (list: ActionEntry[]) => list.map((action) => action.id);

beforeEach(() => {
	resetModel(
		storyWithMaps(
			{ id: 'A', initialActions: [wait('a'), wait('b'), wait('c')] },
			{ id: 'B', initialActions: [wait('x'), wait('y')] }
		)
	);
	activeMap.setStartScene('A');
	actionUndoManager.clear();
});

describe('structural undo', () => {
	it('records nothing for an unchanged order, and nothing when no action can move', () => {
		const before = { storyEventId: '', conditionalId: '', actions: snapshotActionList('', '') };
		actionUndoManager.commit(before, [...before.actions]);
		expect(moveActionsInList({ storyEventId: '', conditionalId: '' }, ['a'], 'up')).toBe(false);
		expect(actionUndoManager.canUndo).toBe(false);
	});

	it("undo and redo reach only the map on screen's entries and keep edits made since", () => {
		moveActionsInList({ storyEventId: '', conditionalId: '' }, ['c'], 'up');
		expect(ids(start())).toEqual(['a', 'c', 'b']);
		expect(actionUndoManager.canUndo).toBe(true);
		// An edit of a moved action's parameters after the move.
		const story = get(storyStore);
		story.maps[0].initialActions[1] = wait('c', 99);
		storyStore.set(story);
		// On map B there is nothing to undo: A's list stays as it is.
		activeMap.setStartScene('B');
		expect(actionUndoManager.canUndo).toBe(false);
		expect(actionUndoManager.undo()).toBe(false);
		expect(ids(start('A'))).toEqual(['a', 'c', 'b']);
		activeMap.setStartScene('A');
		expect(actionUndoManager.undo()).toBe(true);
		expect(ids(start('A'))).toEqual(['a', 'b', 'c']);
		expect(start('A')[2].time).toBe(99);
		expect(ids(start('B'))).toEqual(['x', 'y']);
		expect(actionUndoManager.canRedo).toBe(true);
		expect(actionUndoManager.redo()).toBe(true);
		expect(ids(start('A'))).toEqual(['a', 'c', 'b']);
		expect(start('A')[1].time).toBe(99);
		expect(actionUndoManager.redo()).toBe(false);
	});

	it('undo never brings back an action deleted since, and leaves one added since where it is', () => {
		const address = { storyEventId: '', conditionalId: '' };
		moveActionsInList(address, ['a'], 'down');
		expect(ids(start())).toEqual(['b', 'a', 'c']);
		const story = get(storyStore);
		const list = story.maps[0].initialActions;
		list.splice(0, 1); // b deleted
		list.splice(1, 0, wait('n')); // n added between a and c
		storyStore.set(story);
		expect(ids(start())).toEqual(['a', 'n', 'c']);
		actionUndoManager.undo();
		expect(ids(start())).toEqual(['a', 'n', 'c']);
		actionUndoManager.redo();
		expect(ids(start())).toEqual(['a', 'n', 'c']);
	});

	it("keeps each map's steps apart: a new step on one map leaves another's redo", () => {
		const address = { storyEventId: '', conditionalId: '' };
		moveActionsInList(address, ['c'], 'up');
		actionUndoManager.undo();
		activeMap.setStartScene('B');
		moveActionsInList(address, ['y'], 'up');
		expect(ids(start('B'))).toEqual(['y', 'x']);
		activeMap.setStartScene('A');
		expect([actionUndoManager.canUndo, actionUndoManager.canRedo]).toEqual([false, true]);
		actionUndoManager.redo();
		expect(ids(start('A'))).toEqual(['a', 'c', 'b']);
		expect(ids(start('B'))).toEqual(['y', 'x']);
	});

	it('a new entry empties the redo stack', () => {
		const address = { storyEventId: '', conditionalId: '' };
		moveActionsInList(address, ['c'], 'up');
		actionUndoManager.undo();
		moveActionsInList(address, ['a'], 'down');
		expect(actionUndoManager.canRedo).toBe(false);
		expect(actionUndoManager.undoStack).toHaveLength(1);
	});
});
