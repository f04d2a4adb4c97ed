import { describe, expect, it } from 'vitest';
import { ActionSelection } from './action-selection.svelte';

const order = ['a', 'b', 'c', 'd', 'e'];
const state = (selection: ActionSelection) => ({
	ids: [...selection.selectedIds],
	anchor: selection.lastSelectedId,
	focus: selection.focusId
});

describe('selecting actions', () => {
	it.each([
		[
			'single replaces',
			[
				['b', 'single'],
				['d', 'single']
			],
			{ ids: ['d'], anchor: 'd', focus: 'd' }
		],
		[
			'add toggles on',
			[
				['b', 'single'],
				['d', 'add']
			],
			{ ids: ['b', 'd'], anchor: 'd', focus: 'd' }
		],
		[
			'add toggles off',
			[
				['b', 'single'],
				['b', 'add']
			],
			{ ids: [], anchor: null, focus: null }
		],
		[
			'range keeps the anchor',
			[
				['b', 'single'],
				['d', 'range']
			],
			{ ids: ['b', 'c', 'd'], anchor: 'b', focus: 'd' }
		],
		[
			'range upwards in list order',
			[
				['d', 'single'],
				['b', 'range']
			],
			{ ids: ['b', 'c', 'd'], anchor: 'd', focus: 'b' }
		],
		['range without an anchor is single', [['c', 'range']], { ids: ['c'], anchor: 'c', focus: 'c' }],
		[
			'range with the anchor elsewhere is single',
			[
				['zz', 'single'],
				['c', 'range']
			],
			{ ids: ['c'], anchor: 'c', focus: 'c' }
		]
	] as const)('%s', (_name, steps, expected) => {
		const selection = new ActionSelection();
		for (const [id, mode] of steps) selection.select(id, mode, order);
		expect(state(selection)).toEqual(expected);
	});
});
