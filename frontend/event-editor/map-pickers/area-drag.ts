/**
 * The pointer work of the area pickers, free of the page and the scene: each press, move and
 * release answers whether it was consumed and the area it leads to, and the cursor for the point.
 */
import {
	circleHitAt,
	circleRadiusTo,
	circleResizeCursor,
	handleCursor,
	isInsideRectangle,
	minCircleRadius,
	rectangleFromCorners,
	rectangleHandleAt,
	resizeRectangle,
	type CircleArea,
	type Handle,
	type Point,
	type RectangleArea
} from './area-geometry';

export interface DragStep<A> {
	consumed: boolean;
	/** The area after the step (the same object when nothing changed). */
	area: A | null;
	/** The press, move or drawing ended with this step. */
	ended?: boolean;
}

abstract class AreaDrag {
	/** "Draw new area" was chosen: the next press starts a new area. */
	drawing = false;
	protected start: Point | null = null;
	protected moveOffset: Point | null = null;

	/** Enters or leaves drawing mode; any move or resize in progress is dropped. */
	setDrawing(on: boolean): void {
		this.drawing = on;
		this.start = null;
		this.moveOffset = null;
		this.clearResize();
	}

	/** A press, move or resize is under way. */
	get active(): boolean {
		return (this.drawing && this.start !== null) || this.moveOffset !== null || this.resizing;
	}

	protected abstract get resizing(): boolean;
	protected abstract clearResize(): void;
}

export class RectangleDrag extends AreaDrag {
	private resize: { handle: Handle; from: RectangleArea } | null = null;

	protected get resizing(): boolean {
		return this.resize !== null;
	}

	protected clearResize(): void {
		this.resize = null;
	}

	press(area: RectangleArea | null, point: Point): DragStep<RectangleArea> {
		if (this.drawing) {
			this.start = { ...point };
			return { consumed: true, area: rectangleFromCorners(point, point) };
		}
		if (!area) return { consumed: false, area };
		const handle = rectangleHandleAt(area, point);
		if (handle) {
			this.resize = { handle, from: { ...area } };
			return { consumed: true, area };
		}
		if (isInsideRectangle(area, point)) {
			this.moveOffset = { x: point.x - area.x, y: point.y - area.y };
			return { consumed: true, area };
		}
		return { consumed: false, area };
	}

	move(area: RectangleArea | null, point: Point): DragStep<RectangleArea> {
		if (this.drawing && this.start) return { consumed: true, area: rectangleFromCorners(this.start, point) };
		if (this.moveOffset && area) {
			return {
				consumed: true,
				area: { ...area, x: point.x - this.moveOffset.x, y: point.y - this.moveOffset.y }
			};
		}
		if (this.resize)
			return { consumed: true, area: resizeRectangle(this.resize.from, this.resize.handle, point) };
		return { consumed: false, area };
	}

	release(area: RectangleArea | null, point: Point): DragStep<RectangleArea> {
		if (!this.active) return { consumed: false, area };
		const step = this.move(area, point);
		const wasDrawing = this.drawing && this.start !== null;
		this.start = null;
		this.moveOffset = null;
		this.resize = null;
		if (wasDrawing) this.drawing = false;
		return { ...step, consumed: true, ended: true };
	}

	cursor(area: RectangleArea | null, point: Point): string {
		if (this.drawing) return 'crosshair';
		if (this.moveOffset) return 'grabbing';
		if (this.resize) return handleCursor(this.resize.handle);
		if (!area) return 'default';
		const handle = rectangleHandleAt(area, point);
		if (handle) return handleCursor(handle);
		return isInsideRectangle(area, point) ? 'grab' : 'default';
	}
}

export class CircleDrag extends AreaDrag {
	private resize = false;

	protected get resizing(): boolean {
		return this.resize;
	}

	protected clearResize(): void {
		this.resize = false;
	}

	press(area: CircleArea | null, point: Point): DragStep<CircleArea> {
		if (this.drawing) {
			this.start = { ...point };
			return { consumed: true, area: { x: point.x, y: point.y, radius: minCircleRadius } };
		}
		if (!area) return { consumed: false, area };
		const hit = circleHitAt(area, point);
		if (hit === 'resize') {
			this.resize = true;
			return { consumed: true, area };
		}
		if (hit === 'move') {
			this.moveOffset = { x: point.x - area.x, y: point.y - area.y };
			return { consumed: true, area };
		}
		return { consumed: false, area };
	}

	move(area: CircleArea | null, point: Point): DragStep<CircleArea> {
		if (this.drawing && this.start) {
			return { consumed: true, area: { ...this.start, radius: circleRadiusTo(this.start, point) } };
		}
		if (this.moveOffset && area) {
			return {
				consumed: true,
				area: { ...area, x: point.x - this.moveOffset.x, y: point.y - this.moveOffset.y }
			};
		}
		if (this.resize && area)
			return { consumed: true, area: { ...area, radius: circleRadiusTo(area, point) } };
		return { consumed: false, area };
	}

	release(area: CircleArea | null, point: Point): DragStep<CircleArea> {
		if (!this.active) return { consumed: false, area };
		let next = area;
		if (this.drawing && this.start) next = { ...this.start, radius: circleRadiusTo(this.start, point) };
		else if (this.resize && area) next = { ...area, radius: circleRadiusTo(area, point) };
		// A move keeps the centre where the last move put it.
		const wasDrawing = this.drawing && this.start !== null;
		this.start = null;
		this.moveOffset = null;
		this.resize = false;
		if (wasDrawing) this.drawing = false;
		return { consumed: true, area: next, ended: true };
	}

	cursor(area: CircleArea | null, point: Point): string {
		if (this.drawing) return 'crosshair';
		if (this.moveOffset) return 'grabbing';
		if (area && this.resize) return circleResizeCursor(area, point);
		if (!area) return 'default';
		const hit = circleHitAt(area, point);
		if (hit === 'resize') return circleResizeCursor(area, point);
		return hit === 'move' ? 'grab' : 'default';
	}
}
