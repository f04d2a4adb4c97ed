/**
 * Where an in-game image sits over the game view, as CSS, and the maths of dragging it in the
 * editor's image-properties overlay.
 */
import { writable } from 'svelte/store';
import { isImageTransitionEasing } from '$model';

export interface ImagePlacement {
	/** Percent of the game view. */
	position: { x: number; y: number };
	scale: { x: number; y: number };
	opacity: number;
	/** Degrees. */
	rotation: number;
	transition?: { duration: number; easing: string };
}

const finiteOr = (value: unknown, fallback: number) =>
	typeof value === 'number' && Number.isFinite(value) ? value : fallback;

/** The smallest width factor an image is drawn at. */
const minWidthFactor = 0.1;

/**
 * The inline style of an image: its width follows the x scale (as a share of the view), its height
 * follows from its aspect ratio, and the y scale stretches it by y / x on top of that.
 */
export function imagePlacementCss(image: ImagePlacement): string {
	const widthFactor = Math.max(image.scale.x, minWidthFactor);
	const duration = finiteOr(image.transition?.duration, 0);
	// Whoever filled the entry (an action, a plug-in), only a known easing reaches the style.
	const easing = isImageTransitionEasing(image.transition?.easing) ? image.transition.easing : 'linear';
	const transition = ['left', 'top', 'width', 'transform', 'opacity']
		.map((property) => `${property} ${duration}ms ${easing}`)
		.join(', ');
	return [
		`left: ${image.position.x}%`,
		`top: ${image.position.y}%`,
		`width: ${widthFactor * 100}%`,
		'height: auto',
		`opacity: ${image.opacity}`,
		`transform: translate(-50%, -50%) scaleY(${image.scale.y / widthFactor}) rotate(${image.rotation}deg)`,
		`transition: ${transition}`
	].join('; ');
}

/** The value an image-properties field edits. */
export interface ImageProperties {
	inGameImageId: string;
	position: { x: number; y: number };
	scale: { x: number; y: number };
	opacity: number;
	rotation: number;
}

/** The image-properties field open in the event editor, which the editor-mode overlay lets the user drag. */
export interface ActiveSetImagePropertiesEditor {
	actionId: string;
	value: ImageProperties;
	onChange: (value: ImageProperties) => void;
}

export const activeSetImagePropertiesEditor = writable<ActiveSetImagePropertiesEditor | null>(null);

export interface Point {
	x: number;
	y: number;
}

export interface Box {
	left: number;
	top: number;
	width: number;
	height: number;
}

const clampPercent = (value: number) => Math.min(100, Math.max(0, value));

/** The position after moving the pointer by `delta` pixels over a reference box of `box` size. */
export function movedPosition(start: Point, delta: Point, box: { width: number; height: number }): Point {
	return {
		x: clampPercent(start.x + (box.width ? (delta.x / box.width) * 100 : 0)),
		y: clampPercent(start.y + (box.height ? (delta.y / box.height) * 100 : 0))
	};
}

export type Corner = 'top-left' | 'top-right' | 'bottom-left' | 'bottom-right';

/** A scale drag from one corner of the image, fixed at its press. */
export interface ScaleDrag {
	anchor: Point;
	diagonal: number;
	startScale: Point;
	/** The image's centre at the press, in page pixels. */
	startCentre: Point;
}

/**
 * Starts a scale drag from `corner` of the image's bounding box: the anchor is the opposite corner.
 * A box without a diagonal cannot be scaled: the answer is null.
 */
export function startScaleDrag(imageBox: Box, corner: Corner, startScale: Point): ScaleDrag | null {
	const left = imageBox.left;
	const right = imageBox.left + imageBox.width;
	const top = imageBox.top;
	const bottom = imageBox.top + imageBox.height;
	const dragged = {
		x: corner.endsWith('left') ? left : right,
		y: corner.startsWith('top') ? top : bottom
	};
	const anchor = {
		x: corner.endsWith('left') ? right : left,
		y: corner.startsWith('top') ? bottom : top
	};
	const diagonal = Math.hypot(dragged.x - anchor.x, dragged.y - anchor.y);
	if (!(diagonal > 0)) return null;
	return {
		anchor,
		diagonal,
		startScale: { ...startScale },
		startCentre: { x: (left + right) / 2, y: (top + bottom) / 2 }
	};
}

/** Scale and position while the dragged corner is at `pointer`, over the reference box `reference`. */
export function scaledProperties(
	drag: ScaleDrag,
	pointer: Point,
	reference: Box
): { scale: Point; position: Point } {
	const factor = Math.max(
		Math.hypot(pointer.x - drag.anchor.x, pointer.y - drag.anchor.y) / drag.diagonal,
		0.05
	);
	const centre = {
		x: drag.anchor.x + (drag.startCentre.x - drag.anchor.x) * factor,
		y: drag.anchor.y + (drag.startCentre.y - drag.anchor.y) * factor
	};
	return {
		scale: {
			x: Math.max(drag.startScale.x * factor, minWidthFactor),
			y: Math.max(drag.startScale.y * factor, minWidthFactor)
		},
		position: {
			x: clampPercent(reference.width ? ((centre.x - reference.left) / reference.width) * 100 : 0),
			y: clampPercent(reference.height ? ((centre.y - reference.top) / reference.height) * 100 : 0)
		}
	};
}
