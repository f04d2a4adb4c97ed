/**
 * The tileset picker's arithmetic: zoom steps, pointer to tile, the selected rectangle clipped to
 * the image's whole tiles, and the stamp's outline.
 */
import { makeTilesetTileId, tileIdSeparator, tileRowFactor } from '$model/map';
import type { TilesetTileId } from '../tool-table';

export const tilesetStartZoom = 2;
export const tilesetZoomStep = 0.25;

export function zoomIn(zoom: number): number {
	return zoom + tilesetZoomStep;
}

/** One step down while above a quarter; from a quarter or less it goes back to 1. */
export function zoomOut(zoom: number): number {
	return zoom > tilesetZoomStep ? zoom - tilesetZoomStep : 1;
}

export interface TilePoint {
	x: number;
	y: number;
}

export interface TileRect {
	left: number;
	top: number;
	right: number;
	bottom: number;
}

/** The tile under a client position over a canvas drawn at natural size and shown at displayed size. */
export function pointToTile(
	client: { x: number; y: number },
	canvas: {
		left: number;
		top: number;
		width: number;
		height: number;
		naturalWidth: number;
		naturalHeight: number;
	},
	tileSize: number
): TilePoint {
	const scaleX = canvas.width > 0 ? canvas.naturalWidth / canvas.width : 1;
	const scaleY = canvas.height > 0 ? canvas.naturalHeight / canvas.height : 1;
	return {
		x: Math.floor(((client.x - canvas.left) * scaleX) / tileSize),
		y: Math.floor(((client.y - canvas.top) * scaleY) / tileSize)
	};
}

/** The rectangle between two tiles, whichever way it was dragged. */
export function rectBetween(a: TilePoint, b: TilePoint): TileRect {
	return {
		left: Math.min(a.x, b.x),
		top: Math.min(a.y, b.y),
		right: Math.max(a.x, b.x),
		bottom: Math.max(a.y, b.y)
	};
}

/** Clipped to the image's whole tiles; null when the image holds no whole tile. */
export function clampToImage(
	rect: TileRect,
	imageWidth: number,
	imageHeight: number,
	tileSize: number
): TileRect | null {
	const columns = Math.floor(imageWidth / tileSize);
	const rows = Math.floor(imageHeight / tileSize);
	if (columns < 1 || rows < 1) return null;
	const clip = (value: number, size: number) => Math.min(Math.max(value, 0), size - 1);
	return {
		left: clip(rect.left, columns),
		top: clip(rect.top, rows),
		right: clip(rect.right, columns),
		bottom: clip(rect.bottom, rows)
	};
}

/** The rectangle's tile ids, rows top to bottom, each left to right. */
export function stampRows(tilesetId: string, rect: TileRect): TilesetTileId[][] {
	const rows: TilesetTileId[][] = [];
	for (let y = rect.top; y <= rect.bottom; y++) {
		const row: TilesetTileId[] = [];
		for (let x = rect.left; x <= rect.right; x++) row.push(makeTilesetTileId(tilesetId, x, y));
		rows.push(row);
	}
	return rows;
}

/** Column and row of a tile id of this tileset, or null for any other cell. */
export function tileOfTileset(tileId: unknown, tilesetId: string): TilePoint | null {
	if (typeof tileId !== 'string') return null;
	const parts = tileId.split(tileIdSeparator);
	if (parts.length !== 3 || parts[0] !== 'tileset' || parts[1] !== tilesetId) return null;
	const index = Number(parts[2]);
	if (!Number.isInteger(index) || index < 0) return null;
	return { x: index % tileRowFactor, y: Math.floor(index / tileRowFactor) };
}

/** Bounding box of the stamp's tiles that belong to this tileset; null when none does. */
export function stampBounds(stamp: readonly (readonly unknown[])[], tilesetId: string): TileRect | null {
	let bounds: TileRect | null = null;
	for (const row of stamp) {
		for (const cell of row) {
			const tile = tileOfTileset(cell, tilesetId);
			if (!tile) continue;
			bounds = bounds
				? {
						left: Math.min(bounds.left, tile.x),
						top: Math.min(bounds.top, tile.y),
						right: Math.max(bounds.right, tile.x),
						bottom: Math.max(bounds.bottom, tile.y)
					}
				: { left: tile.x, top: tile.y, right: tile.x, bottom: tile.y };
		}
	}
	return bounds;
}
