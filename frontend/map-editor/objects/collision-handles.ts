import type { CollisionBounds } from '$runtime/collisions/collision-rectangle';

export type HandleType = 'nw' | 'ne' | 'sw' | 'se' | 'n' | 's' | 'w' | 'e';

/** World pixels around an edge that count as a resize handle. */
export const edgeThreshold = 2;
/** Smallest width and height of a collision rectangle. */
export const minSide = 2;

/** The resize handle under a point, or null. */
export function handleAt(bounds: CollisionBounds, p: { x: number; y: number }): HandleType | null {
	const left = bounds.x;
	const right = bounds.x + bounds.width;
	const top = bounds.y;
	const bottom = bounds.y + bounds.height;
	const t = edgeThreshold;
	const nearLeft = Math.abs(p.x - left) <= t;
	const nearRight = Math.abs(p.x - right) <= t;
	const nearTop = Math.abs(p.y - top) <= t;
	const nearBottom = Math.abs(p.y - bottom) <= t;
	const inRow = top - t <= p.y && p.y <= bottom + t;
	const inColumn = left - t <= p.x && p.x <= right + t;
	if (nearTop && nearLeft) return 'nw';
	if (nearTop && nearRight) return 'ne';
	if (nearBottom && nearLeft) return 'sw';
	if (nearBottom && nearRight) return 'se';
	if (nearTop && inColumn) return 'n';
	if (nearBottom && inColumn) return 's';
	if (nearLeft && inRow) return 'w';
	if (nearRight && inRow) return 'e';
	return null;
}

export function handleCursor(handle: HandleType): string {
	if (handle === 'n' || handle === 's') return 'ns-resize';
	if (handle === 'e' || handle === 'w') return 'ew-resize';
	if (handle === 'ne' || handle === 'sw') return 'nesw-resize';
	return 'nwse-resize';
}

/** The bounds after dragging a handle of `start` to p; no side gets smaller than `minSide`. */
export function resizedBounds(
	start: CollisionBounds,
	handle: HandleType,
	p: { x: number; y: number }
): CollisionBounds {
	let left = start.x;
	let right = start.x + start.width;
	let top = start.y;
	let bottom = start.y + start.height;
	if (handle.includes('w')) left = Math.min(p.x, right - minSide);
	if (handle.includes('e')) right = Math.max(p.x, left + minSide);
	if (handle.includes('n')) top = Math.min(p.y, bottom - minSide);
	if (handle.includes('s')) bottom = Math.max(p.y, top + minSide);
	return { x: left, y: top, width: Math.max(minSide, right - left), height: Math.max(minSide, bottom - top) };
}

/** The rectangle between a start point and p (width or height 0 when they share a column or row). */
export function draftBounds(start: { x: number; y: number }, p: { x: number; y: number }): CollisionBounds {
	return {
		x: Math.min(start.x, p.x),
		y: Math.min(start.y, p.y),
		width: Math.abs(p.x - start.x),
		height: Math.abs(p.y - start.y)
	};
}
