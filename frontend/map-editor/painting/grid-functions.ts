/**
 * Reading and writing the sparse terrain grid (column -> row -> cell, keys are decimal integers),
 * and the filled rectangle and ellipse shapes the painting tools draw.
 */
import type { TerrainCell, TerrainGrid } from '$model';

/** The grid key of an integer; -0 is written "0". */
export function gridKey(n: number): string {
	return String(n === 0 ? 0 : n);
}

/** Stores a cell (null deletes it; the column object stays). Changes the grid in place and returns it. */
export function setGridCell(
	x: number,
	y: number,
	grid: TerrainGrid | null | undefined,
	value: TerrainCell | null
): TerrainGrid {
	const target: TerrainGrid = grid ?? {};
	const column = (target[gridKey(x)] ??= {});
	if (value !== null) column[gridKey(y)] = value;
	else delete column[gridKey(y)];
	return target;
}

/** The stored cell, or null. */
export function getGridCell(x: number, y: number, grid: TerrainGrid | null | undefined): TerrainCell | null {
	const value = grid?.[gridKey(x)]?.[gridKey(y)];
	return value === undefined ? null : value;
}

export function copyGrid(grid: TerrainGrid | null | undefined): TerrainGrid {
	const copy: TerrainGrid = {};
	for (const [x, column] of Object.entries(grid ?? {})) copy[x] = { ...column };
	return copy;
}

/** A copy of the grid with every cell of the inclusive rectangle set (or deleted for null). */
export function fillGridRect(
	x1: number,
	y1: number,
	x2: number,
	y2: number,
	grid: TerrainGrid | null | undefined,
	value: TerrainCell | null
): TerrainGrid {
	const copy = copyGrid(grid);
	for (let x = Math.min(x1, x2); x <= Math.max(x1, x2); x++)
		for (let y = Math.min(y1, y2); y <= Math.max(y1, y2); y++) setGridCell(x, y, copy, value);
	return copy;
}

/** Halves upward (toward positive infinity). */
function roundHalfUp(n: number): number {
	return Math.floor(n + 0.5);
}

/**
 * The midpoint ellipse over radii (rx, ry): calls plot(x, y) for every step of both regions, the
 * caller filling the row spans between -x and +x at +-y.
 */
export function midpointEllipse(rx: number, ry: number, plot: (x: number, y: number) => void): void {
	const rx2 = rx * rx;
	const ry2 = ry * ry;
	let x = 0;
	let y = ry;
	let d = ry2 - rx2 * ry + rx2 / 4;
	let px = 0;
	let py = 2 * rx2 * y;
	while (px < py) {
		plot(x, y);
		if (d < 0) {
			x += 1;
			px += 2 * ry2;
			d += px + ry2;
		} else {
			x += 1;
			y -= 1;
			px += 2 * ry2;
			py -= 2 * rx2;
			d += px - py + ry2;
		}
	}
	d = ry2 * (x + 0.5) ** 2 + rx2 * (y - 1) ** 2 - rx2 * ry2;
	while (y >= 0) {
		plot(x, y);
		if (d > 0) {
			y -= 1;
			py -= 2 * rx2;
			d += rx2 - py;
		} else {
			y -= 1;
			x += 1;
			px += 2 * ry2;
			py -= 2 * rx2;
			d += px - py + rx2;
		}
	}
}

/** Inclusive column span of each row of a shape, by row. */
export type ShapeRows = Map<number, [left: number, right: number]>;

function widen(rows: ShapeRows, y: number, left: number, right: number): void {
	const span = rows.get(y);
	if (!span) rows.set(y, [left, right]);
	else {
		if (left < span[0]) span[0] = left;
		if (right > span[1]) span[1] = right;
	}
}

/**
 * The rows of the filled ellipse between two corners, as `fillGridEllipse` fills them (not clipped
 * to the corners' rectangle). Each row of the ellipse is one span, so the shape costs its height,
 * not its area.
 */
export function ellipseRows(x1: number, y1: number, x2: number, y2: number): ShapeRows {
	const rows: ShapeRows = new Map();
	const cx = (x1 + x2) / 2;
	const cy = (y1 + y2) / 2;
	// Each step fills e = cx - x, cx - x + 1, ... up to cx + x on two rows (x is a whole number).
	midpointEllipse(Math.abs(x2 - x1) / 2, Math.abs(y2 - y1) / 2, (x, y) => {
		const left = roundHalfUp(cx - x);
		const right = roundHalfUp(cx + x);
		widen(rows, roundHalfUp(cy + y), left, right);
		widen(rows, roundHalfUp(cy - y), left, right);
	});
	return rows;
}

/** The rows of the inclusive rectangle between two corners. */
export function rectangleRows(x1: number, y1: number, x2: number, y2: number): ShapeRows {
	const rows: ShapeRows = new Map();
	for (let y = Math.min(y1, y2); y <= Math.max(y1, y2); y++)
		rows.set(y, [Math.min(x1, x2), Math.max(x1, x2)]);
	return rows;
}

/** A copy of the grid with a filled ellipse between the corners set (or deleted); not clipped. */
export function fillGridEllipse(
	x1: number,
	y1: number,
	x2: number,
	y2: number,
	grid: TerrainGrid | null | undefined,
	value: TerrainCell | null
): TerrainGrid {
	const copy = copyGrid(grid);
	for (const [y, [left, right]] of ellipseRows(x1, y1, x2, y2))
		for (let x = left; x <= right; x++) setGridCell(x, y, copy, value);
	return copy;
}

/**
 * The rows of a filled ellipse inscribed in a `width` x `height` rectangle (row and column 0 at
 * its top-left corner), clipped to it; `ellipseMask` as spans.
 */
export function ellipseMaskRows(width: number, height: number): ShapeRows {
	const rows: ShapeRows = new Map();
	if (width <= 0 || height <= 0) return rows;
	const rx = (width - 1) / 2;
	const ry = (height - 1) / 2;
	if (width === 1 && height === 1) rows.set(0, [0, 0]);
	else if (rx === 0) for (let r = 0; r < height; r++) rows.set(r, [0, 0]);
	else if (ry === 0) rows.set(0, [0, width - 1]);
	else
		midpointEllipse(rx, ry, (x, y) => {
			const left = Math.max(0, roundHalfUp(rx - x));
			const right = Math.min(width - 1, roundHalfUp(rx + x));
			if (left > right) return;
			for (const r of [roundHalfUp(ry + y), roundHalfUp(ry - y)])
				if (r >= 0 && r < height) widen(rows, r, left, right);
		});
	return rows;
}

/** `height` rows of `width` booleans marking a filled ellipse inscribed in the rectangle. */
export function ellipseMask(width: number, height: number): boolean[][] {
	if (width <= 0 || height <= 0) return Array.from({ length: Math.max(0, height) }, () => []);
	const mask = Array.from({ length: height }, () => new Array<boolean>(width).fill(false));
	for (const [r, [left, right]] of ellipseMaskRows(width, height)) mask[r].fill(true, left, right + 1);
	return mask;
}

/**
 * The cells of the line from `from` to `to` (both included), each step to one of the eight
 * neighbours: the cells a pointer crossed between two samples.
 */
export function cellLine(
	from: { x: number; y: number },
	to: { x: number; y: number }
): { x: number; y: number }[] {
	const whole = (p: { x: number; y: number }) => Number.isSafeInteger(p.x) && Number.isSafeInteger(p.y);
	// A point that is no cell (a map without a tile size) has no line to it.
	if (!whole(to)) return [];
	if (!whole(from)) return [{ x: to.x, y: to.y }];
	const cells: { x: number; y: number }[] = [];
	const dx = Math.abs(to.x - from.x);
	const dy = -Math.abs(to.y - from.y);
	const sx = from.x < to.x ? 1 : -1;
	const sy = from.y < to.y ? 1 : -1;
	let error = dx + dy;
	let { x, y } = from;
	for (;;) {
		cells.push({ x, y });
		if (x === to.x && y === to.y) return cells;
		const twice = 2 * error;
		if (twice >= dy) {
			error += dy;
			x += sx;
		}
		if (twice <= dx) {
			error += dx;
			y += sy;
		}
	}
}
