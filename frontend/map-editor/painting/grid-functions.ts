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
	const cx = (x1 + x2) / 2;
	const cy = (y1 + y2) / 2;
	midpointEllipse(Math.abs(x2 - x1) / 2, Math.abs(y2 - y1) / 2, (x, y) => {
		for (let e = cx - x; e <= cx + x; e++) {
			setGridCell(roundHalfUp(e), roundHalfUp(cy + y), copy, value);
			setGridCell(roundHalfUp(e), roundHalfUp(cy - y), copy, value);
		}
	});
	return copy;
}

/** `height` rows of `width` booleans marking a filled ellipse inscribed in the rectangle. */
export function ellipseMask(width: number, height: number): boolean[][] {
	if (width <= 0 || height <= 0) return Array.from({ length: Math.max(0, height) }, () => []);
	const mask = Array.from({ length: height }, () => new Array<boolean>(width).fill(false));
	const rx = (width - 1) / 2;
	const ry = (height - 1) / 2;
	if (width === 1 && height === 1) mask[0][0] = true;
	else if (rx === 0) for (const row of mask) row[0] = true;
	else if (ry === 0) mask[0].fill(true);
	else
		midpointEllipse(rx, ry, (x, y) => {
			for (let e = rx - x; e <= rx + x; e++) {
				const c = roundHalfUp(e);
				if (c < 0 || c >= width) continue;
				for (const r of [roundHalfUp(ry + y), roundHalfUp(ry - y)])
					if (r >= 0 && r < height) mask[r][c] = true;
			}
		});
	return mask;
}
