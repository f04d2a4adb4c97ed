/**
 * The rectangles and ellipses the tile tools drag out, as rows of cell spans with what each cell
 * gets: an autotile terrain, or a stamp tiled from the dragged rectangle's top-left corner.
 */
import type { TerrainCell } from '$model';
import { ellipseMaskRows, ellipseRows, rectangleRows, type ShapeRows } from './grid-functions';
import type { TilePoint } from './terrain-paint';

export type ShapeMode = 'rectangle' | 'ellipse';

export interface PaintShape {
	/** The dragged rectangle, inclusive (a terrain ellipse may reach a column beyond it). */
	left: number;
	top: number;
	right: number;
	bottom: number;
	/** The shape's cells: one span per row. */
	rows: ShapeRows;
	/** What the shape paints into one of its cells. */
	valueAt(x: number, y: number): TerrainCell | null;
	/** The terrain an autotile shape paints (its cells join neighbours of that terrain), else null. */
	terrain: TerrainCell | null;
}

function corners(start: TilePoint, end: TilePoint) {
	return {
		left: Math.min(start.x, end.x),
		top: Math.min(start.y, end.y),
		right: Math.max(start.x, end.x),
		bottom: Math.max(start.y, end.y)
	};
}

/** An autotile rectangle or ellipse from `start` to `end`, as the fill functions paint it. */
export function terrainShape(
	start: TilePoint,
	end: TilePoint,
	mode: ShapeMode,
	terrain: TerrainCell
): PaintShape {
	return {
		...corners(start, end),
		rows:
			mode === 'ellipse'
				? ellipseRows(start.x, start.y, end.x, end.y)
				: rectangleRows(start.x, start.y, end.x, end.y),
		valueAt: () => terrain,
		terrain
	};
}

/**
 * A stamp tiled over the rectangle from `start` to `end` (an ellipse: only the cells of the ellipse
 * inscribed in it), anchored at the rectangle's top-left corner whichever way the drag went.
 */
export function stampShape(
	start: TilePoint,
	end: TilePoint,
	mode: ShapeMode,
	stamp: readonly (readonly (TerrainCell | null)[])[]
): PaintShape {
	const box = corners(start, end);
	const width = box.right - box.left + 1;
	const height = box.bottom - box.top + 1;
	const rows: ShapeRows = new Map();
	if (mode === 'ellipse') {
		for (const [r, [c0, c1]] of ellipseMaskRows(width, height))
			rows.set(box.top + r, [box.left + c0, box.left + c1]);
	} else {
		for (let y = box.top; y <= box.bottom; y++) rows.set(y, [box.left, box.right]);
	}
	const modulo = (n: number, m: number) => ((n % m) + m) % m;
	return {
		...box,
		rows,
		valueAt: (x, y) => {
			const row = stamp[modulo(y - box.top, stamp.length)] ?? [];
			return row[modulo(x - box.left, row.length)] ?? null;
		},
		terrain: null
	};
}

/** Whether the shape holds cell (x, y). */
export function shapeHolds(shape: PaintShape, x: number, y: number): boolean {
	const span = shape.rows.get(y);
	return !!span && x >= span[0] && x <= span[1];
}

/** Every cell of the shape, row by row. */
export function* shapeCells(shape: PaintShape): Generator<TilePoint> {
	for (const [y, [left, right]] of shape.rows) for (let x = left; x <= right; x++) yield { x, y };
}

/** How many cells the shape has. */
export function shapeSize(shape: PaintShape): number {
	let count = 0;
	for (const [left, right] of shape.rows.values()) count += right - left + 1;
	return count;
}
