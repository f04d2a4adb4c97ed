import { describe, expect, it } from 'vitest';
import {
	clampToImage,
	pointToTile,
	rectBetween,
	stampBounds,
	stampRows,
	tilesetStartZoom,
	zoomIn,
	zoomOut
} from './tileset-selection';

describe('tileset picker zoom', () => {
	it('steps down a quarter at a time to 0.25, then jumps back to 1', () => {
		let zoom = tilesetStartZoom;
		const seen: number[] = [zoom];
		for (let step = 0; step < 7; step++) seen.push((zoom = zoomOut(zoom)));
		expect(seen).toEqual([2, 1.75, 1.5, 1.25, 1, 0.75, 0.5, 0.25]);
		expect(zoomOut(zoom)).toBe(1);
		expect(zoomIn(2)).toBe(2.25);
	});
});

describe('tileset picker selection', () => {
	// A 64 x 48 image of 16 px tiles, shown at zoom 2 at (100, 50).
	const canvas = { left: 100, top: 50, width: 128, height: 96, naturalWidth: 64, naturalHeight: 48 };

	it('turns a client position into the tile under it at any zoom', () => {
		expect(pointToTile({ x: 100, y: 50 }, canvas, 16)).toEqual({ x: 0, y: 0 });
		expect(pointToTile({ x: 131, y: 81 }, canvas, 16)).toEqual({ x: 0, y: 0 });
		expect(pointToTile({ x: 132, y: 82 }, canvas, 16)).toEqual({ x: 1, y: 1 });
		expect(pointToTile({ x: 99, y: 49 }, canvas, 16)).toEqual({ x: -1, y: -1 });
	});

	it('gives the same rectangle whichever way it is dragged', () => {
		const forward = rectBetween({ x: 1, y: 0 }, { x: 2, y: 2 });
		expect(rectBetween({ x: 2, y: 2 }, { x: 1, y: 0 })).toEqual(forward);
		expect(rectBetween({ x: 2, y: 0 }, { x: 1, y: 2 })).toEqual(forward);
		expect(stampRows('ts', forward)).toEqual([
			['tileset__ts__1', 'tileset__ts__2'],
			['tileset__ts__100001', 'tileset__ts__100002'],
			['tileset__ts__200001', 'tileset__ts__200002']
		]);
	});

	it.each([
		[
			'beyond the right and bottom edges',
			{ x: 2, y: 1 },
			{ x: 9, y: 7 },
			{ left: 2, top: 1, right: 3, bottom: 2 }
		],
		[
			'up and left beyond the origin',
			{ x: 1, y: 1 },
			{ x: -3, y: -2 },
			{ left: 0, top: 0, right: 1, bottom: 1 }
		]
	])('clips a drag %s to the image', (_label, from, to, expected) => {
		// A 70 x 50 image holds 4 x 3 whole tiles of 16 px; the partial strip is never picked.
		expect(clampToImage(rectBetween(from, to), 70, 50, 16)).toEqual(expected);
	});

	it('picks nothing from an image smaller than one tile', () => {
		expect(clampToImage({ left: 0, top: 0, right: 0, bottom: 0 }, 8, 8, 16)).toBeNull();
	});

	it('outlines only the stamp tiles of the tileset shown', () => {
		const stamp = [
			['tileset__ts__100002', 'tileset__other__0'],
			['grass', 'tileset__ts__300005']
		];
		expect(stampBounds(stamp, 'ts')).toEqual({ left: 2, top: 1, right: 5, bottom: 3 });
		expect(stampBounds(stamp, 'none')).toBeNull();
		expect(stampBounds([], 'ts')).toBeNull();
	});
});
