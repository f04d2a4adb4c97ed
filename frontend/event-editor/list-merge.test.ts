import { describe, expect, it } from 'vitest';
import type { ActionEntry } from '$model';
import { orderOverCurrent, reinsertAsBefore, withoutIds } from './list-merge';

const list = (ids: string) =>
	ids
		.split(' ')
		.filter(Boolean)
		.map((id) => ({ id, type: 'waitTimerAction' }) as ActionEntry);
const ids = (actions: ActionEntry[]) => actions.map((action) => action.id).join(' ');

describe('orderOverCurrent', () => {
	it.each([
		// recorded, current, result
		['a b c', 'b a c', 'a b c'],
		// Deleted since: stays deleted. Added since: keeps its place.
		['d1 d2 d3 d4', 'd1 p d4 d3', 'd1 p d3 d4'],
		['d1 d2 d3', 'd1 n1 d3', 'd1 n1 d3'],
		['a b c', 'n c b a', 'n a b c'],
		['a b', '', ''],
		['', 'x y', 'x y']
	])('lays %s over %s: %s', (recorded, current, result) => {
		expect(ids(orderOverCurrent(list(recorded), list(current)))).toBe(result);
	});

	it('lays down the records the list holds now', () => {
		const edited = { id: 'b', type: 'waitTimerAction', time: 9 } as ActionEntry;
		const result = orderOverCurrent(list('a b'), [edited, ...list('a')]);
		expect(result[1]).toBe(edited);
	});
});

describe('reinsertAsBefore', () => {
	it.each([
		// current, original, put back, result
		['a c', 'a b c', 'b', 'a b c'],
		['c', 'a b c', 'a b', 'a b c'],
		// Its neighbour above went: under the next one above that is still there.
		['a n d', 'a b c d', 'c', 'a c n d'],
		['x', 'b', 'b', 'b x'],
		// Already back: left alone.
		['a b', 'a b', 'b', 'a b']
	])('puts %s (was %s) back with %s: %s', (current, original, back, result) => {
		expect(ids(reinsertAsBefore(list(current), list(original), list(back)))).toBe(result);
	});
});

it('withoutIds drops only the given ids', () => {
	expect(ids(withoutIds(list('a b c b'), new Set(['b'])))).toBe('a c');
});
