import { describe, expect, it } from 'vitest';
import type { ActionEntry } from '$model';
import {
	dropBeyondEnds,
	dropZoneType,
	finalizeDragOrder,
	greyOutFrom,
	groupedDragIds,
	groupPreview,
	moveGroupToEnd,
	renderGroupCard
} from './drag-group';

const wait = (id: string): ActionEntry => ({ id, type: 'waitTimerAction', name: `Wait ${id}` });
const list = (...ids: string[]) => ids.map(wait);
const ids = (entries: readonly ActionEntry[]) => entries.map((entry) => entry.id);
const shadow = (id: string): ActionEntry => ({ ...wait(id), isDndShadowItem: true });

describe('the order a drop leaves', () => {
	// The group b, d, e (source order) is dragged by d; the library's items show where d landed,
	// with b and e still at their old places.
	const group = ['b', 'd', 'e'];
	it.each([
		['at the start', ['d', 'a', 'b', 'c', 'e', 'f'], ['b', 'd', 'e', 'a', 'c', 'f']],
		['after the first row', ['a', 'b', 'd', 'c', 'e', 'f'], ['a', 'b', 'd', 'e', 'c', 'f']],
		['in the middle', ['a', 'b', 'c', 'e', 'd', 'f'], ['a', 'c', 'b', 'd', 'e', 'f']],
		['at the end', ['a', 'b', 'c', 'e', 'f', 'd'], ['a', 'c', 'f', 'b', 'd', 'e']]
	])('a group dropped %s lands together in source order', (_where, items, expected) => {
		expect(ids(finalizeDragOrder(list(...items), 'd', group))).toEqual(expected);
	});

	it('counts the rows before the stand-in when the dragged row is not among the items', () => {
		const items = [wait('a'), shadow('d'), wait('b'), wait('c'), wait('e')];
		const records = list('a', 'b', 'c', 'd', 'e');
		const result = finalizeDragOrder(items, 'd', ['b', 'd', 'e'], records);
		expect(ids(result)).toEqual(['a', 'b', 'd', 'e', 'c']);
		expect(result.some((entry) => 'isDndShadowItem' in entry)).toBe(false);
	});

	it('keeps the items as they are without the dragged row or its stand-in, and for a single row', () => {
		expect(ids(finalizeDragOrder(list('a', 'b', 'c'), 'z', ['b', 'z']))).toEqual(['a', 'b', 'c']);
		expect(ids(finalizeDragOrder(list('c', 'a', 'b'), 'c', ['c']))).toEqual(['c', 'a', 'b']);
	});
});

describe('the group of a drag', () => {
	it('is the row alone when it is not selected, else every selected row of the list in list order', () => {
		const source = list('a', 'b', 'c', 'd');
		expect(groupedDragIds(source, 'a', new Set(['c', 'b']))).toEqual(['a']);
		// Selection order d, b; list order b, d. An id of another list is left out.
		expect(groupedDragIds(source, 'b', new Set(['d', 'b', 'elsewhere']))).toEqual(['b', 'd']);
	});
});

describe('zone types', () => {
	it('differ for every two lists, even where the joined ids would be the same', () => {
		const addresses: [string, string][] = [
			['ab', 'c'],
			['a', 'bc'],
			['', 'abc'],
			['abc', ''],
			['', '']
		];
		const types = addresses.map(([event, conditional]) => dropZoneType(event, conditional));
		expect(new Set(types).size).toBe(addresses.length);
		expect(dropZoneType('ab', 'c')).toBe(dropZoneType('ab', 'c'));
	});
});

describe('group previews', () => {
	it('seven grouped rows list five, "+2 more" and count 7; conditionals and events get their labels', () => {
		const records: ActionEntry[] = [
			{
				isConditional: true,
				id: 'if',
				variableId: '',
				comparison: '=',
				eqaulsTo: { type: 'constant', value: 1 },
				actions: []
			},
			{ id: 'add', type: 'addStoryEventAction', name: 'ignored' },
			...list('c', 'd', 'e', 'f', 'g')
		];
		const preview = groupPreview(records);
		expect(preview.rows.map((row) => [row.icon, row.label])).toEqual([
			['fork_right', 'Conditional'],
			['stat_0', 'Add event'],
			['stat_0', 'Wait c'],
			['stat_0', 'Wait d'],
			['stat_0', 'Wait e']
		]);
		expect(preview.more).toBe(2);
		expect(preview.count).toBe(7);

		const element = document.createElement('div');
		element.innerHTML = '<span>the row</span>';
		renderGroupCard(element, groupPreview([{ ...wait('x'), name: '<b>bold</b>' }, ...records.slice(1)]));
		expect(element.textContent).not.toContain('the row');
		expect(element.querySelectorAll('.truncate')).toHaveLength(5);
		expect(element.querySelector('.truncate')!.textContent).toBe('<b>bold</b>');
		expect(element.querySelector('b')).toBeNull();
		expect(element.textContent).toContain('+2 more');
		expect(element.querySelector('[data-group-count]')!.textContent).toBe('7');
		const card = element.querySelector<HTMLElement>('[data-group-card]')!;
		expect([...card.classList]).toEqual(
			expect.arrayContaining(['relative', 'rounded-lg', 'border', 'border-primary/40'])
		);
	});

	it('a group of five has no "more" line', () => {
		const element = document.createElement('div');
		renderGroupCard(element, groupPreview(list('a', 'b', 'c', 'd', 'e')));
		expect(element.textContent).not.toContain('more');
		expect(element.querySelector('[data-group-count]')!.textContent).toBe('5');
	});
});

describe('dimmed rows', () => {
	const change = (id: string): ActionEntry => ({ id, type: 'changeActiveMapAction', name: 'Change map' });
	it.each([
		['no change of map', list('a', 'b', 'c'), 3],
		['a change of map third', [wait('a'), wait('b'), change('m'), wait('d'), wait('e')], 3],
		['a change of map last', [wait('a'), change('m')], 2],
		[
			'a change of map only inside a conditional',
			[
				wait('a'),
				{
					isConditional: true,
					id: 'if',
					variableId: '',
					comparison: '=',
					eqaulsTo: { type: 'constant', value: 1 },
					actions: [change('m')]
				},
				wait('c')
			] as ActionEntry[],
			3
		]
	])('%s', (_case, actions, from) => {
		expect(greyOutFrom(actions)).toBe(from);
	});
});

describe('a drop outside the list', () => {
	const bounds = { left: 10, right: 110, top: 50, bottom: 150 };
	it.each([
		['above the list', { x: 60, y: 20 }, 'start'],
		['below the list', { x: 60, y: 400 }, 'end'],
		['on the top edge itself', { x: 60, y: 50 }, null],
		['beside the list, level with it', { x: 200, y: 100 }, null],
		['above but off to the side', { x: 5, y: 20 }, null],
		['no pointer seen', null, null]
	] as const)('%s', (_case, pointer, end) => {
		expect(dropBeyondEnds(pointer, bounds)).toBe(end);
	});

	it.each([
		['one row to the start', ['c'], 'start', ['c', 'a', 'b', 'd']],
		['one row to the end', ['a'], 'end', ['b', 'c', 'd', 'a']],
		['a group keeps its list order', ['d', 'b'], 'start', ['b', 'd', 'a', 'c']],
		['a group to the end', ['a', 'c'], 'end', ['b', 'd', 'a', 'c']],
		['ids the list lacks are left out', ['x', 'c'], 'start', ['c', 'a', 'b', 'd']]
	] as const)('moves %s', (_case, group, end, order) => {
		expect(ids(moveGroupToEnd(list('a', 'b', 'c', 'd'), group, end))).toEqual(order);
	});
});
