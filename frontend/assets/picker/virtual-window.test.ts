import { describe, expect, it } from 'vitest';
import { offsetShowingRow, rowWindow, stepActiveRow } from './virtual-window';

describe('rowWindow', () => {
	it.each([
		// rows, scroll offset, list height → virtual, start, end, spacer height
		['no rows', 0, 0, 320, [false, 0, 0, 0]],
		['99 rows are all drawn', 99, 0, 320, [false, 0, 99, 0]],
		['99 rows scrolled are still all drawn', 99, 3000, 320, [false, 0, 99, 0]],
		['100 rows draw the view and the overscan below', 100, 0, 320, [true, 0, 14, 5600]],
		['an unmeasured list counts as 320 px high', 100, 0, 0, [true, 0, 14, 5600]],
		['a row scrolled off the top stays within the overscan', 100, 56, 320, [true, 0, 14, 5600]],
		['overscan above from row 4 on', 100, 560, 320, [true, 6, 20, 5600]],
		['a partly scrolled row counts from its top', 100, 590, 320, [true, 6, 20, 5600]],
		['the end is held at the last row', 100, 5600 - 320, 320, [true, 90, 100, 5600]],
		['a taller list draws more rows', 500, 56 * 200, 384, [true, 196, 211, 28000]],
		['a negative or NaN offset counts as the top', 100, -50, 320, [true, 0, 14, 5600]],
		['5,000 rows far down', 5000, 56 * 4000, 320, [true, 3996, 4010, 280000]]
	] as const)('%s', (_name, rows, offset, height, [virtual, start, end, total]) => {
		expect(rowWindow(rows, offset, height)).toEqual({ virtual, start, end, totalHeight: total });
	});

	it('draws at most the view plus 8 rows, wherever the list is scrolled', () => {
		for (let offset = 0; offset <= 56 * 1000; offset += 137) {
			const window = rowWindow(1000, offset, 320);
			expect(window.end - window.start).toBeLessThanOrEqual(14);
			expect(window.start * 56).toBeLessThanOrEqual(offset);
			expect(window.end * 56).toBeGreaterThanOrEqual(Math.min(offset + 320, 56000));
		}
	});
});

describe('offsetShowingRow', () => {
	it.each([
		['a row in view leaves the offset', 3, 0, 320, 0],
		['a row above the view scrolls to its top', 2, 300, 320, 112],
		['a row below the view scrolls its bottom into view', 10, 0, 320, 296],
		['a row partly below counts as below', 5, 0, 320, 16],
		['the first row from far down', 0, 5000, 320, 0]
	])('%s', (_name, index, offset, height, expected) => {
		expect(offsetShowingRow(index, offset, height)).toBe(expected);
	});
});

describe('stepActiveRow', () => {
	it.each([
		['down from the first', 0, 1, 5, 1],
		['down from the last wraps to the first', 4, 1, 5, 0],
		['up from the first wraps to the last', 0, -1, 5, 4],
		['up from the middle', 3, -1, 5, 2],
		['down from none goes to the first', -1, 1, 5, 0],
		['up from none goes to the first', -1, -1, 5, 0],
		['an index beyond the list goes to the first', 9, 1, 5, 0],
		['one row stays on it', 0, 1, 1, 0],
		['no rows has none', 0, 1, 0, -1]
	] as const)('%s', (_name, active, step, count, expected) => {
		expect(stepActiveRow(active, step, count)).toBe(expected);
	});
});
