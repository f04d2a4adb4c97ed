import { describe, expect, it } from 'vitest';
import type { TerrainGrid } from '$model';
import { ellipseMask, fillGridEllipse, fillGridRect, getGridCell, setGridCell } from './grid-functions';

/** Rows from minY to maxY of the cells set to "t", as "#" and "." from minX to maxX. */
function picture(grid: TerrainGrid, minX: number, maxX: number, minY: number, maxY: number): string[] {
	const rows: string[] = [];
	for (let y = minY; y <= maxY; y++) {
		let row = '';
		for (let x = minX; x <= maxX; x++) row += getGridCell(x, y, grid) === 't' ? '#' : '.';
		rows.push(row);
	}
	return rows;
}

const maskPicture = (mask: boolean[][]) => mask.map((row) => row.map((on) => (on ? '#' : '.')).join(''));

describe('grid cells', () => {
	it('creates grid and column on write, deletes on null keeping the column, and reads null for anything missing', () => {
		const grid = setGridCell(-2, 5, undefined, 'grass');
		expect(grid).toEqual({ '-2': { '5': 'grass' } });
		expect(getGridCell(-2, 5, grid)).toBe('grass');
		setGridCell(-0, -0, grid, 'sand');
		expect(Object.keys(grid)).toContain('0');
		expect(grid['0']).toEqual({ '0': 'sand' });
		setGridCell(7, 1, grid, null);
		expect(grid['7']).toEqual({});
		for (const [x, y, g] of [
			[1, 1, null],
			[3, 3, grid],
			[7, 1, grid]
		] as const)
			expect(getGridCell(x, y, g)).toBeNull();
	});

	it('fills an inclusive rectangle in a copy, leaving the given grid alone', () => {
		const grid: TerrainGrid = { '1': { '1': 'x' } };
		const filled = fillGridRect(2, 1, 0, 0, grid, 't');
		expect(picture(filled, 0, 2, 0, 1)).toEqual(['###', '###']);
		expect(grid).toEqual({ '1': { '1': 'x' } });
		expect(fillGridRect(1, 1, 1, 1, filled, null)['1']).toEqual({ '0': 't' });
	});
});

describe('ellipses', () => {
	it.each([
		// Column 4 lies outside the dragged square: ellipses are not clipped.
		{ to: [3, 3], rows: ['.###.', '#####', '#####', '.###.'] },
		{ to: [2, 2], rows: ['.#.', '###', '.#.'] },
		{ to: [0, 4], rows: ['#', '#', '#', '#', '#'] }
	])('fills the terrain ellipse from (0, 0) to $to', ({ to, rows }) => {
		const grid = fillGridEllipse(0, 0, to[0], to[1], {}, 't');
		expect(picture(grid, 0, rows[0].length - 1, 0, rows.length - 1)).toEqual(rows);
		// Nothing outside the pictured box.
		const count = Object.values(grid).reduce((n, column) => n + Object.keys(column).length, 0);
		expect(count).toBe(rows.join('').split('#').length - 1);
	});

	it('writes the centre column of an ellipse over negative tiles as "0", never "-0"', () => {
		const grid = fillGridEllipse(-1, -1, 1, 1, {}, 't');
		expect(Object.keys(grid).sort()).toEqual(['-1', '0', '1']);
		expect(Object.keys(grid['0']).sort()).toEqual(['-1', '0', '1']);
	});

	it.each([
		// Halves round upward, so an even width leans right.
		{ size: [4, 4], rows: ['.###', '####', '####', '.###'] },
		{ size: [1, 1], rows: ['#'] },
		{ size: [1, 3], rows: ['#', '#', '#'] },
		{ size: [4, 1], rows: ['####'] },
		{ size: [5, 3], rows: ['.###.', '#####', '.###.'] }
	])('masks a $size ellipse', ({ size, rows }) => {
		expect(maskPicture(ellipseMask(size[0], size[1]))).toEqual(rows);
	});

	it('masks nothing for an empty size', () => {
		expect(ellipseMask(0, 3).flat()).toEqual([]);
		expect(ellipseMask(3, 0)).toEqual([]);
	});
});
