/**
 * A run of frames chosen on a sprite sheet: part of one row or part of one column. Its frames are
 * always taken from the smaller index to the larger, whatever way the run was dragged.
 */
import type { AnimationSet } from '$model';

export interface AnimationDraft {
	name: string;
	/** Frames per second. */
	frameRate: number;
	/** The cell where the run was anchored. */
	startCol: number;
	startRow: number;
	/** The other end; may lie left of or above the start. */
	endCol: number;
	endRow: number;
	/** Empty or a movement role; present only where roles are shown. */
	role?: AnimationRole;
}

export type AnimationRole = '' | keyof AnimationSet;

export const animationRoleOptions: readonly { value: AnimationRole; label: string }[] = Object.freeze([
	{ value: '', label: 'None' },
	{ value: 'left', label: 'Walk left' },
	{ value: 'right', label: 'Walk right' },
	{ value: 'up', label: 'Walk up' },
	{ value: 'down', label: 'Walk down' },
	{ value: 'idleLeft', label: 'Idle left' },
	{ value: 'idleRight', label: 'Idle right' },
	{ value: 'idleUp', label: 'Idle up' },
	{ value: 'idleDown', label: 'Idle down' }
]);

/** The cells of a run, as start and end column and row. */
export interface FrameRun {
	startCol: number;
	startRow: number;
	endCol: number;
	endRow: number;
}

export interface Cell {
	col: number;
	row: number;
}

/** A row run has its start and end on one row (a single cell included); anything else is a column run. */
export function isRowRun(run: FrameRun): boolean {
	return run.startRow === run.endRow;
}

export function frameCount(run: FrameRun): number {
	return isRowRun(run) ? Math.abs(run.endCol - run.startCol) + 1 : Math.abs(run.endRow - run.startRow) + 1;
}

/** The run's frames in strip order: from the smaller index to the larger. */
export function runCells(run: FrameRun): Cell[] {
	const count = frameCount(run);
	const row = isRowRun(run);
	const col0 = Math.min(run.startCol, run.endCol);
	const row0 = Math.min(run.startRow, run.endRow);
	return Array.from({ length: count }, (_, a) =>
		row ? { col: col0 + a, row: row0 } : { col: run.startCol, row: row0 + a }
	);
}

/** The cell rectangle a run covers: first column and row, and its size in cells. */
export function runRect(run: FrameRun): { col: number; row: number; cols: number; rows: number } {
	if (isRowRun(run)) {
		return { col: Math.min(run.startCol, run.endCol), row: run.startRow, cols: frameCount(run), rows: 1 };
	}
	return { col: run.startCol, row: Math.min(run.startRow, run.endRow), cols: 1, rows: frameCount(run) };
}

export function runContains(run: FrameRun, cell: Cell): boolean {
	const rect = runRect(run);
	return (
		cell.col >= rect.col &&
		cell.col < rect.col + rect.cols &&
		cell.row >= rect.row &&
		cell.row < rect.row + rect.rows
	);
}
