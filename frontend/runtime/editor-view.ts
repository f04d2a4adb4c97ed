/**
 * Where the editor's view of a map starts: over the painted part of the map, so that opening a map
 * never shows an empty black view while its tiles sit off to one side. No game framework here.
 */
import type { StoryMap } from '$model';

/** A rectangle of world pixels by its top-left corner. */
export interface WorldRect {
	x: number;
	y: number;
	width: number;
	height: number;
}

export interface WorldPoint {
	x: number;
	y: number;
}

const cellIndex = (key: string): number | null => {
	const value = Number(key);
	return key.trim() !== '' && Number.isSafeInteger(value) ? value : null;
};

/**
 * The bounds of every cell a terrain layer of the map fills, in world pixels; null when nothing is
 * painted or the map has no usable tile size. Keys that are not whole numbers and empty cells are
 * left out, as the terrain leaves them out.
 */
export function paintedBounds(
	map: Pick<StoryMap, 'tileSize' | 'terrainLayers'> | null | undefined
): WorldRect | null {
	const size = map?.tileSize;
	if (typeof size !== 'number' || !Number.isFinite(size) || size <= 0) return null;
	let left = Infinity;
	let top = Infinity;
	let right = -Infinity;
	let bottom = -Infinity;
	for (const layer of Array.isArray(map?.terrainLayers) ? map.terrainLayers : []) {
		const grid = layer?.terrainGrid;
		if (!grid || typeof grid !== 'object') continue;
		for (const [columnKey, column] of Object.entries(grid)) {
			const x = cellIndex(columnKey);
			if (x === null || !column || typeof column !== 'object') continue;
			for (const [rowKey, cell] of Object.entries(column)) {
				const y = cellIndex(rowKey);
				if (y === null || typeof cell !== 'string' || cell === '') continue;
				left = Math.min(left, x);
				right = Math.max(right, x);
				top = Math.min(top, y);
				bottom = Math.max(bottom, y);
			}
		}
	}
	if (left > right) return null;
	return {
		x: left * size,
		y: top * size,
		width: (right - left + 1) * size,
		height: (bottom - top + 1) * size
	};
}

/** One axis: the painted span's middle when it fits the view, else `focus` kept inside the span. */
function axisCentre(start: number, length: number, view: number, focus: number): number {
	if (length <= view) return start + length / 2;
	return Math.min(Math.max(focus, start + view / 2), start + length - view / 2);
}

/**
 * The world point the editor's view centres on: the middle of the painted part when it fits the
 * view, else the player's start, moved just enough that the view stays over painted cells. Each
 * axis is decided on its own. Nothing painted: the player's start.
 */
export function editorViewCentre(
	painted: WorldRect | null,
	view: { width: number; height: number },
	playerStart: WorldPoint
): WorldPoint {
	const focus = {
		x: Number.isFinite(playerStart.x) ? playerStart.x : 0,
		y: Number.isFinite(playerStart.y) ? playerStart.y : 0
	};
	if (!painted) return focus;
	return {
		x: axisCentre(painted.x, painted.width, view.width, focus.x),
		y: axisCentre(painted.y, painted.height, view.height, focus.y)
	};
}
