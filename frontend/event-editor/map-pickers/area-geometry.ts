/**
 * The geometry of the area pickers: rectangles kept at least 4 px a side and circles at least 8 px
 * in radius, what lies under the pointer (a handle, the edge, the inside) and the cursor it shows.
 */

export interface Point {
	x: number;
	y: number;
}

/** x and y are the centre. */
export interface RectangleArea {
	x: number;
	y: number;
	width: number;
	height: number;
}

export interface CircleArea {
	x: number;
	y: number;
	radius: number;
}

export interface Bounds {
	left: number;
	top: number;
	right: number;
	bottom: number;
}

export const minRectangleSide = 4;
export const rectangleHandleTolerance = 4;
export const minCircleRadius = 8;
export const circleEdgeTolerance = 4;
export const defaultNpcAreaRadius = 16;
export const areaFillColor = 0xfacc15;
export const areaFillAlpha = 0.35;
export const areaDepth = 10000;

export type Handle = 'n' | 's' | 'e' | 'w' | 'ne' | 'nw' | 'se' | 'sw';

export function rectangleBounds(area: RectangleArea): Bounds {
	const halfWidth = Math.max(minRectangleSide, Math.abs(area.width)) / 2;
	const halfHeight = Math.max(minRectangleSide, Math.abs(area.height)) / 2;
	return {
		left: area.x - halfWidth,
		top: area.y - halfHeight,
		right: area.x + halfWidth,
		bottom: area.y + halfHeight
	};
}

export function rectangleFromBounds(bounds: Bounds): RectangleArea {
	const width = Math.max(minRectangleSide, bounds.right - bounds.left);
	const height = Math.max(minRectangleSide, bounds.bottom - bounds.top);
	return { x: bounds.left + width / 2, y: bounds.top + height / 2, width, height };
}

/** The rectangle spanned by two corners, in any order. */
export function rectangleFromCorners(a: Point, b: Point): RectangleArea {
	return rectangleFromBounds({
		left: Math.min(a.x, b.x),
		top: Math.min(a.y, b.y),
		right: Math.max(a.x, b.x),
		bottom: Math.max(a.y, b.y)
	});
}

/** The handle within 4 px of the point, corners first; null when none. */
export function rectangleHandleAt(area: RectangleArea, point: Point): Handle | null {
	const { left, top, right, bottom } = rectangleBounds(area);
	const t = rectangleHandleTolerance;
	const nearTop = Math.abs(point.y - top) <= t;
	const nearBottom = Math.abs(point.y - bottom) <= t;
	const nearLeft = Math.abs(point.x - left) <= t;
	const nearRight = Math.abs(point.x - right) <= t;
	const inSpanX = left - t <= point.x && point.x <= right + t;
	const inSpanY = top - t <= point.y && point.y <= bottom + t;
	if (nearTop && nearLeft) return 'nw';
	if (nearTop && nearRight) return 'ne';
	if (nearBottom && nearLeft) return 'sw';
	if (nearBottom && nearRight) return 'se';
	if (nearTop && inSpanX) return 'n';
	if (nearBottom && inSpanX) return 's';
	if (nearLeft && inSpanY) return 'w';
	if (nearRight && inSpanY) return 'e';
	return null;
}

/** Inside the bounds, edges included. */
export function isInsideRectangle(area: RectangleArea, point: Point): boolean {
	const { left, top, right, bottom } = rectangleBounds(area);
	return left <= point.x && point.x <= right && top <= point.y && point.y <= bottom;
}

/** The area with one handle dragged to the point; no side gets shorter than 4 px. */
export function resizeRectangle(start: RectangleArea, handle: Handle, point: Point): RectangleArea {
	const bounds = rectangleBounds(start);
	if (handle.includes('w')) bounds.left = Math.min(point.x, bounds.right - minRectangleSide);
	if (handle.includes('e')) bounds.right = Math.max(point.x, bounds.left + minRectangleSide);
	if (handle.includes('n')) bounds.top = Math.min(point.y, bounds.bottom - minRectangleSide);
	if (handle.includes('s')) bounds.bottom = Math.max(point.y, bounds.top + minRectangleSide);
	return rectangleFromBounds(bounds);
}

export function handleCursor(handle: Handle): string {
	switch (handle) {
		case 'n':
		case 's':
			return 'ns-resize';
		case 'e':
		case 'w':
			return 'ew-resize';
		case 'ne':
		case 'sw':
			return 'nesw-resize';
		default:
			return 'nwse-resize';
	}
}

export function distance(a: Point, b: Point): number {
	return Math.hypot(a.x - b.x, a.y - b.y);
}

/** What a press at the point does to a circle: resize (within 4 px of the edge), move (inside) or nothing. */
export function circleHitAt(area: CircleArea, point: Point): 'resize' | 'move' | null {
	const d = distance(area, point);
	if (Math.abs(d - area.radius) <= circleEdgeTolerance) return 'resize';
	if (d < area.radius) return 'move';
	return null;
}

/** The resize cursor by the point's angle around the centre (screen y pointing down). */
export function circleResizeCursor(centre: Point, point: Point): string {
	let angle = (Math.atan2(point.y - centre.y, point.x - centre.x) * 180) / Math.PI;
	angle = ((angle % 360) + 360) % 360;
	const within = (from: number, to: number) => from <= angle && angle < to;
	if (within(22.5, 67.5) || within(202.5, 247.5)) return 'nwse-resize';
	if (within(67.5, 112.5) || within(247.5, 292.5)) return 'ns-resize';
	if (within(112.5, 157.5) || within(292.5, 337.5)) return 'nesw-resize';
	return 'ew-resize';
}

export function circleRadiusTo(centre: Point, point: Point): number {
	return Math.max(minCircleRadius, distance(centre, point));
}

/** A number brought to the nearest integer, for the shown values. */
export function whole(value: number): number {
	const rounded = Math.round(value);
	return Object.is(rounded, -0) ? 0 : rounded;
}
