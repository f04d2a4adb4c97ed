/** The arithmetic of the frame grid: its size and scale, cells under the pointer, end handles and drags. */
import { isRowRun, runContains, type Cell, type FrameRun } from './animation-draft';

/** Whole cells of the sheet (partial cells at the right and bottom are not part of the grid). */
export function gridSize(
	naturalWidth: number,
	naturalHeight: number,
	frameWidth: number,
	frameHeight: number
): { columns: number; rows: number } {
	const whole = (size: number, frame: number) =>
		Number.isFinite(size) && Number.isFinite(frame) && frame > 0 && size > 0 ? Math.floor(size / frame) : 0;
	return { columns: whole(naturalWidth, frameWidth), rows: whole(naturalHeight, frameHeight) };
}

/** A grid narrower than 400 px is enlarged up to twice; never shrunk. */
export function displayScale(columns: number, frameWidth: number): number {
	const width = columns * frameWidth;
	return width > 0 ? Math.min(2, Math.max(1, 400 / width)) : 1;
}

/** The cell at a point given relative to the grid's top-left inner corner, or null outside it. */
export function cellAt(
	x: number,
	y: number,
	cellWidth: number,
	cellHeight: number,
	columns: number,
	rows: number
): Cell | null {
	if (!(cellWidth > 0) || !(cellHeight > 0)) return null;
	const col = Math.floor(x / cellWidth);
	const row = Math.floor(y / cellHeight);
	if (col < 0 || row < 0 || col >= columns || row >= rows) return null;
	return { col, row };
}

export type RunEnd = 'start' | 'end';

/** The run's two end cells: left and right for a row run, top and bottom for a column run. */
export function runEnds(run: FrameRun): Record<RunEnd, Cell> {
	if (isRowRun(run)) {
		return {
			start: { col: Math.min(run.startCol, run.endCol), row: run.startRow },
			end: { col: Math.max(run.startCol, run.endCol), row: run.startRow }
		};
	}
	return {
		start: { col: run.startCol, row: Math.min(run.startRow, run.endRow) },
		end: { col: run.startCol, row: Math.max(run.startRow, run.endRow) }
	};
}

const sameCell = (a: Cell, b: Cell) => a.col === b.col && a.row === b.row;

/** The first run (in list order) with an end on the cell, and which end; a single cell is its "start". */
export function endHandleAt(runs: readonly FrameRun[], cell: Cell): { index: number; end: RunEnd } | null {
	for (let index = 0; index < runs.length; index++) {
		const ends = runEnds(runs[index]);
		if (sameCell(ends.start, cell)) return { index, end: 'start' };
		if (sameCell(ends.end, cell)) return { index, end: 'end' };
	}
	return null;
}

/** Grabbing one end of a run anchors the drag at the other end. */
export function anchorForHandle(run: FrameRun, end: RunEnd): Cell {
	const ends = runEnds(run);
	return end === 'start' ? ends.end : ends.start;
}

/**
 * Where a drag from the anchor ends with the pointer on a cell: along the anchor's row when the
 * pointer is at least as far off horizontally as vertically (ties, no movement included), else
 * along its column.
 */
export function dragEnd(anchor: Cell, cell: Cell): Cell {
	const dc = Math.abs(cell.col - anchor.col);
	const dr = Math.abs(cell.row - anchor.row);
	return dc >= dr ? { col: cell.col, row: anchor.row } : { col: anchor.col, row: cell.row };
}

/** The first run that covers the cell, or null. */
export function runIndexAt(runs: readonly FrameRun[], cell: Cell): number | null {
	const index = runs.findIndex((run) => runContains(run, cell));
	return index >= 0 ? index : null;
}

/** The cursor over a cell while no drag runs: a resize arrow over an end handle, else a crosshair. */
export function cursorAt(runs: readonly FrameRun[], cell: Cell | null): string {
	const handle = cell ? endHandleAt(runs, cell) : null;
	if (!handle) return 'crosshair';
	return isRowRun(runs[handle.index]) ? 'col-resize' : 'row-resize';
}
