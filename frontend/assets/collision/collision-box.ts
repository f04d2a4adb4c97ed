/**
 * The collision box editor's arithmetic: how big the picture is shown, how a stored box is made to
 * fit its picture, and how a drag of the box or of one of its handles changes it. All boxes are in
 * pixels of the picture (its first frame for a strip), top-left origin.
 */
import type { CollisionBox } from '$model';

export type CollisionDragMode = 'move' | 'n' | 's' | 'e' | 'w' | 'ne' | 'nw' | 'se' | 'sw';

export const collisionHandles: readonly Exclude<CollisionDragMode, 'move'>[] = Object.freeze([
	'n',
	's',
	'e',
	'w',
	'ne',
	'nw',
	'se',
	'sw'
]);

/** The shown size: the picture scaled to fit the container's width (and `maxWidth`) and `maxHeight`. */
export function fitDisplaySize(
	sourceWidth: number,
	sourceHeight: number,
	containerWidth: number,
	maxWidth: number,
	maxHeight: number
): { width: number; height: number } {
	if (!(sourceWidth > 0) || !(sourceHeight > 0)) return { width: 0, height: 0 };
	const scale = Math.min(Math.min(containerWidth, maxWidth) / sourceWidth, maxHeight / sourceHeight);
	if (!(scale > 0) || !Number.isFinite(scale)) return { width: 0, height: 0 };
	return { width: Math.round(sourceWidth * scale), height: Math.round(sourceHeight * scale) };
}

const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(value, high));
const numberOr = (value: unknown, fallback: number) =>
	typeof value === 'number' && !Number.isNaN(value) ? value : fallback;

/**
 * The box made to fit a picture of the given size: its corner inside the picture, its width and
 * height at least 1 and not past the picture's edges. A box stored with values that are not
 * numbers gets the corner 0, 0 and reaches the far edges. Other keys of the box stay.
 */
export function fitBoxToSource<T extends CollisionBox>(box: T, sourceWidth: number, sourceHeight: number): T {
	if (!(sourceWidth >= 1) || !(sourceHeight >= 1)) return { ...box };
	const x = clamp(numberOr(box.x, 0), 0, sourceWidth - 1);
	const y = clamp(numberOr(box.y, 0), 0, sourceHeight - 1);
	const width = clamp(numberOr(box.width, Infinity), 1, sourceWidth - x);
	const height = clamp(numberOr(box.height, Infinity), 1, sourceHeight - y);
	return { ...box, x, y, width, height };
}

/**
 * The box after a drag that began on the box `start` and has travelled `dx`, `dy` picture pixels:
 * a move stays inside the picture; an edge stops one pixel before the opposite edge and at the
 * picture's border. The values are rounded to whole pixels.
 */
export function dragBox<T extends CollisionBox>(
	mode: CollisionDragMode,
	start: T,
	dx: number,
	dy: number,
	sourceWidth: number,
	sourceHeight: number
): T {
	let { x, y, width, height } = start;
	const edges = mode === 'move' ? '' : mode;
	if (mode === 'move') {
		x = Math.max(0, Math.min(start.x + dx, sourceWidth - start.width));
		y = Math.max(0, Math.min(start.y + dy, sourceHeight - start.height));
	}
	if (edges.includes('n')) {
		const top = Math.max(0, Math.min(start.y + dy, start.y + start.height - 1));
		height = start.height - (top - start.y);
		y = top;
	}
	if (edges.includes('s')) height = Math.max(1, Math.min(start.height + dy, sourceHeight - start.y));
	if (edges.includes('e')) width = Math.max(1, Math.min(start.width + dx, sourceWidth - start.x));
	if (edges.includes('w')) {
		const left = Math.max(0, Math.min(start.x + dx, start.x + start.width - 1));
		width = start.width - (left - start.x);
		x = left;
	}
	return {
		...start,
		x: Math.round(x),
		y: Math.round(y),
		width: Math.round(width),
		height: Math.round(height)
	};
}

/** Client pixels of travel as picture pixels, per axis. */
export function travelInSource(travel: number, sourceSize: number, shownSize: number): number {
	return shownSize > 0 ? Math.round((travel * sourceSize) / shownSize) : 0;
}
