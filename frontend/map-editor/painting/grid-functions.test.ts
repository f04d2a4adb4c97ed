import { describe, expect, it } from 'vitest';
import type { TerrainGrid } from '$model';
import {
	cellLine,
	ellipseMask,
	ellipseRows,
	fillGridEllipse,
	fillGridRect,
	getGridCell,
	setGridCell
} from './grid-functions';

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

describe('the cells between two pointer samples', () => {
	const line = (from: [number, number], to: [number, number]) =>
		cellLine({ x: from[0], y: from[1] }, { x: to[0], y: to[1] }).map(({ x, y }) => `${x},${y}`);

	it.each([
		{ from: [0, 0], to: [0, 0], cells: ['0,0'] },
		{ from: [0, 0], to: [3, 0], cells: ['0,0', '1,0', '2,0', '3,0'] },
		{ from: [2, 1], to: [-1, -2], cells: ['2,1', '1,0', '0,-1', '-1,-2'] },
		{ from: [0, 0], to: [4, 2], cells: ['0,0', '1,1', '2,1', '3,2', '4,2'] },
		{ from: [0, 5], to: [0, 1], cells: ['0,5', '0,4', '0,3', '0,2', '0,1'] }
	] as { from: [number, number]; to: [number, number]; cells: string[] }[])(
		'from $from to $to',
		({ from, to, cells }) => {
			expect(line(from, to)).toEqual(cells);
		}
	);

	it('steps to a neighbour each time over any distance, and gives no line to a point that is no cell', () => {
		const cells = cellLine({ x: -30, y: 7 }, { x: 45, y: -12 });
		expect(cells).toHaveLength(76);
		for (let i = 1; i < cells.length; i++) {
			expect(Math.abs(cells[i].x - cells[i - 1].x)).toBeLessThanOrEqual(1);
			expect(Math.abs(cells[i].y - cells[i - 1].y)).toBeLessThanOrEqual(1);
		}
		expect(cellLine({ x: 0, y: 0 }, { x: NaN, y: 0 })).toEqual([]);
		expect(cellLine({ x: Infinity, y: 0 }, { x: 2, y: 3 })).toEqual([{ x: 2, y: 3 }]);
	});

	it('gives each ellipse row as one span, the cells the fill sets', () => {
		for (const [x2, y2] of [
			[3, 3],
			[9, 4],
			[0, 4],
			[6, 0],
			[-7, 12]
		]) {
			const grid = fillGridEllipse(0, 0, x2, y2, {}, 't');
			const fromRows: string[] = [];
			for (const [y, [left, right]] of ellipseRows(0, 0, x2, y2))
				for (let x = left; x <= right; x++) fromRows.push(`${x},${y}`);
			const filled = Object.entries(grid).flatMap(([x, column]) =>
				Object.keys(column).map((y) => `${x},${y}`)
			);
			expect(fromRows.sort()).toEqual(filled.sort());
		}
	});
});
