/**
 * Tile and quarter rectangles in pixels. A tile of size T is split at h = floor(T / 2), so for an
 * odd T the right and bottom quarters are one pixel larger (T = 15: 7 and 8).
 */
import type { Quarter, TileRef } from './autotile-tables';

export interface PixelRect {
	x: number;
	y: number;
	width: number;
	height: number;
}

/** The largest tile size a sheet is generated for (a 12T x 9T preview must stay a sane canvas). */
export const maxAutotileTileSize = 512;

/** Whether a tile size is one a sheet can be generated for: a whole number from 1 to the maximum. */
export function isUsableTileSize(tileSize: unknown): tileSize is number {
	return (
		typeof tileSize === 'number' &&
		Number.isInteger(tileSize) &&
		tileSize >= 1 &&
		tileSize <= maxAutotileTileSize
	);
}

/** The pixels of quarter q inside a tile of size T, relative to the tile's corner. */
export function quarterRect(tileSize: number, quarter: Quarter): PixelRect {
	const half = Math.floor(tileSize / 2);
	const right = quarter === 1 || quarter === 3;
	const bottom = quarter === 2 || quarter === 3;
	return {
		x: right ? half : 0,
		y: bottom ? half : 0,
		width: right ? tileSize - half : half,
		height: bottom ? tileSize - half : half
	};
}

/** The pixels of tile [c, r]. */
export function tileRect(tileSize: number, [column, row]: TileRef): PixelRect {
	return { x: column * tileSize, y: row * tileSize, width: tileSize, height: tileSize };
}

/** The pixels of quarter q of tile [c, r]. */
export function tileQuarterRect(tileSize: number, tile: TileRef, quarter: Quarter): PixelRect {
	const inner = quarterRect(tileSize, quarter);
	return { ...inner, x: tile[0] * tileSize + inner.x, y: tile[1] * tileSize + inner.y };
}

/**
 * The part of a source rectangle inside an image of the given size, with the same shift applied
 * to its destination; null when nothing of it lies inside.
 */
export function clipToImage(
	source: PixelRect,
	destination: { x: number; y: number },
	imageWidth: number,
	imageHeight: number
): { source: PixelRect; destination: { x: number; y: number } } | null {
	const left = Math.max(source.x, 0);
	const top = Math.max(source.y, 0);
	const right = Math.min(source.x + source.width, imageWidth);
	const bottom = Math.min(source.y + source.height, imageHeight);
	if (right <= left || bottom <= top) return null;
	return {
		source: { x: left, y: top, width: right - left, height: bottom - top },
		destination: { x: destination.x + (left - source.x), y: destination.y + (top - source.y) }
	};
}
