/**
 * The arithmetic of the preview boxes: how many frames a strip holds, how large a strip or tile box
 * is drawn, and which frame a playing strip shows.
 */

/** Boxes never grow past this many pixels a side, whatever a story's frame sizes say. */
export const largestPreviewSide = 4096;

const positiveOr = (value: number, fallback: number) =>
	Number.isFinite(value) && value > 0 ? value : fallback;
const capped = (value: number) => Math.min(largestPreviewSide, value);

/** Frames in a strip of the natural width: at least 1; a frame width of 0 or less counts as 1. */
export function stripFrameCount(naturalWidth: number, frameWidth: number): number {
	const width = positiveOr(naturalWidth, 0);
	return Math.max(1, Math.floor(width / positiveOr(frameWidth, 1)));
}

export interface BoxSize {
	width: number;
	height: number;
}

/**
 * A strip's box: twice the frame's size, or, filling its container, as wide as the container allows
 * while the frame's proportions are kept (a container side measured as 0 counts as twice the
 * frame's side).
 */
export function stripBoxSize(frameWidth: number, frameHeight: number, container: BoxSize | null): BoxSize {
	const frameW = positiveOr(frameWidth, 1);
	const frameH = positiveOr(frameHeight, 1);
	let width = 2 * frameW;
	if (container) {
		const containerW = positiveOr(container.width, 2 * frameW);
		const containerH = positiveOr(container.height, 2 * frameH);
		width = Math.max(1, Math.min(containerW, (containerH * frameW) / frameH));
	}
	width = capped(width);
	return { width, height: capped((width * frameH) / frameW) };
}

/** The box of the top-left cols × rows tiles of an image, drawn at `scale` (0 or less counts as 1). */
export function tileBoxSize(
	frameWidth: number,
	frameHeight: number,
	cols: number,
	rows: number,
	scale: number
): BoxSize & { scale: number } {
	const factor = positiveOr(scale, 1);
	const side = (value: number) => Math.max(1, Math.floor(positiveOr(value, 1)));
	return {
		width: capped(side(frameWidth) * side(cols) * factor),
		height: capped(side(frameHeight) * side(rows) * factor),
		scale: factor
	};
}

/** Milliseconds each frame shows; null when the strip does not play (one frame, or no rate). */
export function frameInterval(frameCount: number, frameRate: number): number | null {
	if (!(frameCount > 1) || !(frameRate > 0) || !Number.isFinite(frameRate)) return null;
	return 1000 / frameRate;
}

/** A CSS `url()` of a URL, quoted so that nothing in it ends the value. */
export function cssUrl(url: string): string {
	return `url("${url.replace(/[\n\r\f]/g, '').replace(/["\\]/g, '\\$&')}")`;
}
