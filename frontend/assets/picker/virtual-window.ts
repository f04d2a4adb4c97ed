/**
 * The picker's list draws only the rows in view once it is long: the window of rows to draw for a
 * scroll offset, the scroll offset that brings a row into view, and the keyboard's wrapping moves.
 */

/** Lists of this many rows or more are virtualised. */
export const virtualizeFromRows = 100;
export const pickerRowHeight = 56;
export const overscanRows = 4;
/** The list's height until it has been measured. */
export const assumedListHeight = 320;

export interface RowWindow {
	virtual: boolean;
	/** First row drawn. */
	start: number;
	/** One past the last row drawn. */
	end: number;
	/** Height of the spacer holding the rows (virtual lists only; 0 otherwise). */
	totalHeight: number;
}

const finiteOr = (value: number, fallback: number) => (Number.isFinite(value) ? value : fallback);

export function rowWindow(rowCount: number, scrollOffset: number, listHeight: number): RowWindow {
	const count = Math.max(0, Math.floor(finiteOr(rowCount, 0)));
	if (count < virtualizeFromRows) return { virtual: false, start: 0, end: count, totalHeight: 0 };
	const height = finiteOr(listHeight, 0) > 0 ? listHeight : assumedListHeight;
	const offset = Math.max(0, finiteOr(scrollOffset, 0));
	const visible = Math.ceil(height / pickerRowHeight);
	const start = Math.min(count, Math.max(0, Math.floor(offset / pickerRowHeight) - overscanRows));
	const end = Math.min(count, start + visible + 2 * overscanRows);
	return { virtual: true, start, end, totalHeight: count * pickerRowHeight };
}

/**
 * The scroll offset that shows a row's full height: its top when it is above the view, its bottom
 * at the view's bottom when below; unchanged when it is already in view.
 */
export function offsetShowingRow(index: number, scrollOffset: number, viewportHeight: number): number {
	const top = index * pickerRowHeight;
	const bottom = top + pickerRowHeight;
	if (top < scrollOffset) return top;
	if (bottom > scrollOffset + viewportHeight) return Math.max(0, bottom - viewportHeight);
	return scrollOffset;
}

/** The active row after Arrow Down (+1) or Arrow Up (−1), wrapping; from none to the first. */
export function stepActiveRow(active: number, step: 1 | -1, rowCount: number): number {
	if (rowCount <= 0) return -1;
	if (active < 0 || active >= rowCount) return 0;
	return (active + step + rowCount) % rowCount;
}
