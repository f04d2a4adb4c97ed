import { describe, expect, it } from 'vitest';
import { runCells, type FrameRun } from './animation-draft';
import {
	anchorForHandle,
	cellAt,
	cursorAt,
	displayScale,
	dragEnd,
	endHandleAt,
	gridSize,
	runIndexAt
} from './frame-grid';

const run = (startCol: number, startRow: number, endCol: number, endRow: number): FrameRun => ({
	startCol,
	startRow,
	endCol,
	endRow
});

describe('grid size and scale', () => {
	it.each([
		[100, 16, 16, 16, 6, 1],
		[64, 48, 16, 16, 4, 3],
		[15, 16, 16, 16, 0, 1],
		[64, 64, 0, 16, 0, 4],
		[64, 64, -16, NaN, 0, 0]
	])('a %i x %i sheet of %i x %i frames has %i columns and %i rows', (w, h, fw, fh, columns, rows) => {
		expect(gridSize(w, h, fw, fh)).toEqual({ columns, rows });
	});

	it.each([
		[4, 16, 2],
		[20, 16, 1.25],
		[40, 16, 1],
		[1, 300, 4 / 3],
		[0, 16, 1]
	])('%i columns of %i px are shown at scale %d', (columns, frameWidth, scale) => {
		expect(displayScale(columns, frameWidth)).toBeCloseTo(scale, 10);
	});

	it.each([
		[0, 0, { col: 0, row: 0 }],
		[31.9, 31.9, { col: 0, row: 0 }],
		[32, 64, { col: 1, row: 2 }],
		[-0.1, 5, null],
		[128, 5, null],
		[5, 96, null]
	])('the point %d, %d of a 4 x 3 grid of 32 px cells is %j', (x, y, cell) => {
		expect(cellAt(x, y, 32, 32, 4, 3)).toEqual(cell);
	});
});

describe('the end of a drag', () => {
	it.each([
		['right along the row', { col: 0, row: 0 }, { col: 3, row: 1 }, { col: 3, row: 0 }],
		['down the column', { col: 0, row: 0 }, { col: 1, row: 3 }, { col: 0, row: 3 }],
		['a tie is a row', { col: 2, row: 2 }, { col: 4, row: 4 }, { col: 4, row: 2 }],
		['no movement is a row', { col: 2, row: 2 }, { col: 2, row: 2 }, { col: 2, row: 2 }],
		['left and up', { col: 5, row: 2 }, { col: 1, row: 1 }, { col: 1, row: 2 }],
		['up further than across', { col: 5, row: 5 }, { col: 4, row: 1 }, { col: 5, row: 1 }]
	])('%s', (_label, anchor, cell, end) => {
		expect(dragEnd(anchor, cell)).toEqual(end);
	});

	it('takes frames in ascending order whatever the drag direction', () => {
		expect(runCells(run(5, 2, 1, 2)).map((c) => `${c.col},${c.row}`)).toEqual([
			'1,2',
			'2,2',
			'3,2',
			'4,2',
			'5,2'
		]);
		expect(runCells(run(3, 4, 3, 1)).map((c) => `${c.col},${c.row}`)).toEqual(['3,1', '3,2', '3,3', '3,4']);
		expect(runCells(run(2, 2, 2, 2))).toEqual([{ col: 2, row: 2 }]);
	});
});

describe('end handles', () => {
	const runs = [run(4, 0, 1, 0), run(6, 3, 6, 1), run(9, 9, 9, 9), run(1, 0, 1, 2)];

	it.each([
		[{ col: 1, row: 0 }, { index: 0, end: 'start' }, 'col-resize'],
		[{ col: 4, row: 0 }, { index: 0, end: 'end' }, 'col-resize'],
		[{ col: 2, row: 0 }, null, 'crosshair'],
		[{ col: 6, row: 1 }, { index: 1, end: 'start' }, 'row-resize'],
		[{ col: 6, row: 3 }, { index: 1, end: 'end' }, 'row-resize'],
		[{ col: 9, row: 9 }, { index: 2, end: 'start' }, 'col-resize'],
		[{ col: 1, row: 2 }, { index: 3, end: 'end' }, 'row-resize']
	])('at %j: %j, cursor %s', (cell, handle, cursor) => {
		expect(endHandleAt(runs, cell)).toEqual(handle);
		expect(cursorAt(runs, cell)).toBe(cursor);
	});

	it('anchors a drag at the other end', () => {
		expect(anchorForHandle(run(4, 0, 1, 0), 'start')).toEqual({ col: 4, row: 0 });
		expect(anchorForHandle(run(4, 0, 1, 0), 'end')).toEqual({ col: 1, row: 0 });
		expect(anchorForHandle(run(6, 3, 6, 1), 'start')).toEqual({ col: 6, row: 3 });
		expect(anchorForHandle(run(6, 3, 6, 1), 'end')).toEqual({ col: 6, row: 1 });
	});

	it('grabbing the left end and dragging right past the other end swaps the ends', () => {
		const grabbed = run(1, 0, 4, 0);
		const anchor = anchorForHandle(grabbed, endHandleAt([grabbed], { col: 1, row: 0 })!.end);
		expect(dragEnd(anchor, { col: 7, row: 0 })).toEqual({ col: 7, row: 0 });
		expect(runCells({ startCol: anchor.col, startRow: anchor.row, endCol: 7, endRow: 0 })[0]).toEqual({
			col: 4,
			row: 0
		});
	});

	it('grabbing an end and dragging further down than across turns the run into a column at the other end', () => {
		const grabbed = run(1, 0, 4, 0);
		const anchor = anchorForHandle(grabbed, 'end');
		expect(dragEnd(anchor, { col: 3, row: 5 })).toEqual({ col: 1, row: 5 });
	});

	it('finds the first run under a cell for hovering', () => {
		expect(runIndexAt(runs, { col: 3, row: 0 })).toBe(0);
		expect(runIndexAt(runs, { col: 1, row: 1 })).toBe(3);
		expect(runIndexAt(runs, { col: 8, row: 8 })).toBeNull();
	});
});
