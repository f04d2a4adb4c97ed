import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activeMap, flattenActions, storyStore, type ActionEntry, type Story, type StoryMap } from '$model';
import { resetModel, storyWithMaps } from '$model/testing/fake-game';
import { actionClipboard } from './action-clipboard.svelte';
import { moveSelectedActions } from './action-lists';
import { actionUndoManager } from './action-undo.svelte';
import { initialMapActions } from './initial-map-actions';

const wait = (id: string): ActionEntry => ({ id, type: 'waitTimerAction', name: id, time: 1 });
const conditional = (id: string, actions: ActionEntry[]): ActionEntry => ({
	isConditional: true,
	id,
	variableId: 'v',
	comparison: '=',
	eqaulsTo: { type: 'constant', value: 1 },
	actions
});
const spawn = (id: string, inGameCharacterId: string): ActionEntry => ({
	id,
	type: 'spawnNPCAction',
	name: 'Spawn NPC',
	characterId: 'npc',
	inGameCharacterId
});
const choices = (id: string, ...eventIds: string[]): ActionEntry => ({
	id,
	type: 'choicesAction',
	name: 'Show choices',
	choices: eventIds.map((storyEventId, i) => ({ text: `c${i}`, choiceId: `c${i}`, storyEventId }))
});

function map(id = 'A'): StoryMap {
	return get(storyStore).maps.find((entry) => entry.id === id)!;
}
const idsOf = (list: ActionEntry[]) => list.map((action) => action.id);
const start = (mapId = 'A') => idsOf(map(mapId).initialActions);
const eventList = (eventId: string, mapId = 'A') =>
	map(mapId).storyEvents.find((event) => event.id === eventId)!.actions;

beforeEach(() => {
	resetModel(
		storyWithMaps(
			{
				id: 'A',
				initialActions: [wait('a1'), wait('a2'), wait('a3')],
				storyEvents: [
					{
						id: 'ev',
						name: 'Event',
						actions: [wait('e1'), conditional('if', [wait('n1'), wait('n2'), wait('n3')])]
					},
					{ id: 'empty', name: 'Empty', actions: [] }
				]
			},
			{ id: 'B', initialActions: [wait('b1')], storyEvents: [] }
		)
	);
	activeMap.setStartScene('A');
	actionClipboard.clearAll();
	actionUndoManager.clear();
});
afterEach(() => vi.restoreAllMocks());

describe('pasting', () => {
	it.each([
		['after', 'a1'],
		['before', 'a2']
	] as const)('a run pasted %s its target keeps clipboard order', (position, target) => {
		const inner = (eventList('ev')[1] as { actions: ActionEntry[] }).actions;
		actionClipboard.cut([inner[2], eventList('ev')[0]]);
		const result = actionClipboard.paste(target, position, '', '');
		expect(result?.count).toBe(2);
		expect(start()).toEqual(['a1', 'n3', 'e1', 'a2', 'a3']);
		expect(idsOf(eventList('ev'))).toEqual(['if']);
		expect(idsOf(inner)).toEqual(['n1', 'n2']);
	});

	it('into an empty list appends, and a copy pastes fresh ids every time', () => {
		actionClipboard.copy([map().initialActions[0], map().initialActions[1]]);
		actionClipboard.paste('', 'after', 'empty', '');
		actionClipboard.paste('', 'after', 'empty', '');
		const pasted = eventList('empty');
		expect(pasted.map((action) => action.name)).toEqual(['a1', 'a2', 'a1', 'a2']);
		expect(new Set([...idsOf(pasted), 'a1', 'a2']).size).toBe(6);
	});

	it('a cut pastes once: the source loses the items, a second paste does nothing', () => {
		actionClipboard.cut([map().initialActions[0], map().initialActions[1]]);
		expect(actionClipboard.cutSourceIds).toEqual(['a1', 'a2']);
		expect(actionClipboard.paste('e1', 'after', 'ev', '')).not.toBeNull();
		expect(start()).toEqual(['a3']);
		expect(idsOf(eventList('ev'))).toEqual(['e1', 'a1', 'a2', 'if']);
		expect(actionClipboard.mode).toBeNull();
		expect(actionClipboard.paste('e1', 'after', 'ev', '')).toBeNull();
		expect(idsOf(eventList('ev'))).toEqual(['e1', 'a1', 'a2', 'if']);
	});

	it('nothing to paste (nothing copied, or a cut undone by Escape) returns null', () => {
		expect(actionClipboard.paste('a1', 'after', '', '')).toBeNull();
		actionClipboard.cut([map().initialActions[0]]);
		actionClipboard.clearCut();
		expect(actionClipboard.cutSourceIds).toEqual([]);
		expect(actionClipboard.paste('a2', 'after', '', '')).toBeNull();
		expect(start()).toEqual(['a1', 'a2', 'a3']);
	});
});

describe('copies get fresh ids', () => {
	it('at every depth of a conditional, distinct across pastes and from every id of the map', () => {
		const before = new Set(idsOf(flattenActions(map())));
		actionClipboard.copy([eventList('ev')[1]]);
		actionClipboard.paste('a3', 'after', '', '');
		actionClipboard.paste('a3', 'after', '', '');
		const pasted = map().initialActions.slice(3);
		const ids = flattenActions({ initialActions: pasted, storyEvents: [] }).map((action) => action.id);
		expect(ids).toHaveLength(8);
		expect(new Set(ids).size).toBe(8);
		for (const id of ids) expect(before.has(id)).toBe(false);
	});

	it('a spawned NPC gets a new instance id on each paste', () => {
		initialMapActions.addAction(spawn('s', 'npc-1'), 'A');
		actionClipboard.copy([map().initialActions[3]]);
		actionClipboard.paste('s', 'after', '', '');
		actionClipboard.paste('s', 'after', '', '');
		const npcIds = map()
			.initialActions.map((action) => action.inGameCharacterId)
			.filter(Boolean);
		expect(npcIds).toHaveLength(3);
		expect(new Set(npcIds).size).toBe(3);
	});

	it('a copied choices action gets hidden events of its own, with their actions copied', () => {
		const story = get(storyStore);
		story.maps[0].storyEvents.push({ id: 'h1', name: 'h1', hidden: true, actions: [wait('h1a')] });
		story.maps[0].initialActions.push(choices('ch', 'h1'));
		storyStore.set(story);
		actionClipboard.copy([map().initialActions[3]]);
		actionClipboard.paste('a1', 'before', '', '');
		actionClipboard.paste('a1', 'before', '', '');
		const copies = map().initialActions.slice(0, 2) as unknown as { choices: { storyEventId: string }[] }[];
		const eventIds = copies.map((copy) => copy.choices[0].storyEventId);
		expect(new Set([...eventIds, 'h1']).size).toBe(3);
		for (const id of eventIds) {
			const event = map().storyEvents.find((entry) => entry.id === id)!;
			expect(event.hidden).toBe(true);
			expect(event.actions.map((action) => action.name)).toEqual(['h1a']);
			expect(event.actions[0].id).not.toBe('h1a');
		}
		// Undoing the last paste takes its hidden event away again, the first copy keeps its own.
		actionClipboard.undoPaste();
		expect(map().storyEvents.map((event) => event.id)).toEqual(['ev', 'empty', 'h1', eventIds[0]]);
	});
});

describe('undoing a paste', () => {
	it('writes back to the map it was pasted on, even after switching maps', () => {
		actionClipboard.copy([map().initialActions[0]]);
		actionClipboard.paste('a3', 'after', '', '');
		activeMap.setStartScene('B');
		actionClipboard.undoPaste();
		expect(start('A')).toEqual(['a1', 'a2', 'a3']);
		expect(start('B')).toEqual(['b1']);
		expect(actionClipboard.lastPasteSnapshot).toBeNull();
	});

	it('after a cut puts the actions back where they were cut from', () => {
		actionClipboard.cut([
			(eventList('ev')[1] as { actions: ActionEntry[] }).actions[1],
			map().initialActions[0]
		]);
		actionClipboard.paste('e1', 'before', 'ev', '');
		expect(idsOf(eventList('ev'))).toEqual(['n2', 'a1', 'e1', 'if']);
		actionClipboard.undoPaste();
		expect(start()).toEqual(['a1', 'a2', 'a3']);
		expect(idsOf(eventList('ev'))).toEqual(['e1', 'if']);
		expect(idsOf((eventList('ev')[1] as { actions: ActionEntry[] }).actions)).toEqual(['n1', 'n2', 'n3']);
	});
});

describe('undoing a paste keeps later work', () => {
	/** An edit made after the paste, as the editors make them: in place, then written. */
	function edit(change: (story: Story) => void) {
		const story = get(storyStore);
		change(story);
		storyStore.set(story);
	}

	it.each([
		['a copy', () => actionClipboard.copy([map().initialActions[0], map().initialActions[1]])],
		['a cut from an event', () => actionClipboard.cut([eventList('ev')[0]])]
	])('of %s: only the pasted actions go; a text edit, a new action and a reorder since stay', (_, take) => {
		take();
		const result = actionClipboard.paste('a2', 'after', '', '')!;
		const pasted = start().filter((id) => !['a1', 'a2', 'a3'].includes(id));
		expect(pasted).toHaveLength(result.count);
		edit((story) => {
			const list = story.maps[0].initialActions;
			(list[0] as unknown as { time: number }).time = 42;
			list.push(wait('late'));
			// a3 moved to the top.
			list.unshift(
				...list.splice(
					list.findIndex((action) => action.id === 'a3'),
					1
				)
			);
		});
		actionClipboard.undoPaste();
		expect(start()).toEqual(['a3', 'a1', 'a2', 'late']);
		expect((map().initialActions[1] as unknown as { time: number }).time).toBe(42);
		// A cut action is back in its event.
		expect(idsOf(eventList('ev'))).toEqual(['e1', 'if']);
	});

	it('a moved action deleted since stays deleted; one edited since goes back edited', () => {
		actionClipboard.cut([map().initialActions[0], map().initialActions[1]]);
		actionClipboard.paste('e1', 'after', 'ev', '');
		expect(idsOf(eventList('ev'))).toEqual(['e1', 'a1', 'a2', 'if']);
		edit((story) => {
			const list = story.maps[0].storyEvents[0].actions;
			list.splice(2, 1);
			(list[1] as unknown as { time: number }).time = 7;
		});
		actionClipboard.undoPaste();
		expect(start()).toEqual(['a1', 'a3']);
		expect((map().initialActions[0] as unknown as { time: number }).time).toBe(7);
		expect(idsOf(eventList('ev'))).toEqual(['e1', 'if']);
	});
});

describe('moving a selection', () => {
	const list = ['a', 'b', 'c', 'd', 'e'].map(wait);
	it.each([
		['up', ['c'], ['a', 'c', 'b', 'd', 'e']],
		['down', ['b', 'c'], ['a', 'd', 'b', 'c', 'e']],
		['up', ['a', 'c'], ['a', 'c', 'b', 'd', 'e']],
		['up', ['a', 'b', 'd'], ['a', 'b', 'd', 'c', 'e']],
		['down', ['e'], null],
		['up', ['a', 'b'], null],
		['up', [], null]
	] as const)('%s %j', (direction, selected, expected) => {
		const moved = moveSelectedActions(list, selected, direction);
		expect(moved && idsOf(moved)).toEqual(expected);
		expect(idsOf(list)).toEqual(['a', 'b', 'c', 'd', 'e']);
	});
});
