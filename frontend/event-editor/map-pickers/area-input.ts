/**
 * The part the rectangle and circle inputs share while mounted: the borrowed pointer, the area's
 * fill on the active scene, and the cursor. The input keeps its area in `read`/`show` while a drag
 * runs and writes it once, with `commit`, when the drag ends.
 */
import type { DragStep } from './area-drag';
import { areaDepth, areaFillAlpha, areaFillColor, type Point } from './area-geometry';
import { borrowMapPointer, reclaimMapPointer, setCanvasCursor, withActiveScene } from './map-input';
import type { MapScene } from '$runtime/map-scene';

export interface AreaDragLike<A> {
	press(area: A | null, point: Point): DragStep<A>;
	move(area: A | null, point: Point): DragStep<A>;
	release(area: A | null, point: Point): DragStep<A>;
	cursor(area: A | null, point: Point): string;
}

type Graphics = ReturnType<MapScene['add']['graphics']>;

export interface AreaInputOptions<A> {
	drag: AreaDragLike<A>;
	read(): A | null;
	/** Shows an area while it is dragged (drawn at once, not yet written). */
	show(area: A | null): void;
	/** Writes the area at the end of a drag. */
	commit(area: A): void;
	showPreview: boolean;
	fill(graphics: Graphics, area: A): void;
}

export interface MountedAreaInput {
	redraw(): void;
	/** Takes the map's pointer back when something switched the tool away. */
	reclaim(): void;
	destroy(): void;
}

function sameArea(a: unknown, b: unknown): boolean {
	if (a === b) return true;
	if (!a || !b || typeof a !== 'object' || typeof b !== 'object') return false;
	const left = a as Record<string, unknown>;
	const right = b as Record<string, unknown>;
	const keys = Object.keys(left);
	return keys.length === Object.keys(right).length && keys.every((key) => left[key] === right[key]);
}

export function mountAreaInput<A>(options: AreaInputOptions<A>): MountedAreaInput {
	let graphics: Graphics | null = null;
	let changed = false;

	const redraw = () => {
		if (!graphics?.scene) return;
		graphics.clear();
		const area = options.read();
		if (!area) return;
		graphics.fillStyle(areaFillColor, areaFillAlpha);
		options.fill(graphics, area);
	};

	const step = (result: DragStep<A>, point: Point): boolean => {
		if (result.consumed && !sameArea(result.area, options.read())) {
			options.show(result.area);
			changed = true;
			redraw();
		}
		if (result.ended) {
			const area = options.read();
			if (changed && area) options.commit(area);
			changed = false;
		}
		setCanvasCursor(options.drag.cursor(options.read(), point));
		return result.consumed;
	};

	const giveBack = borrowMapPointer({
		onPointerDown: (point) => step(options.drag.press(options.read(), point), point),
		onPointerMove: (point) => step(options.drag.move(options.read(), point), point),
		onPointerUp: (point) => step(options.drag.release(options.read(), point), point)
	});

	const stopScene = options.showPreview
		? withActiveScene((scene) => {
				if (graphics?.scene === scene) return;
				graphics?.destroy();
				graphics = scene.add.graphics();
				graphics.setDepth(areaDepth);
				redraw();
			})
		: () => {};

	return {
		redraw,
		reclaim: reclaimMapPointer,
		destroy() {
			stopScene();
			giveBack();
			graphics?.destroy();
			graphics = null;
		}
	};
}
