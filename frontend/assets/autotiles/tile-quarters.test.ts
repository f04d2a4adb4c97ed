import { describe, expect, it } from 'vitest';
import { clipToImage, isUsableTileSize, quarterRect, tileQuarterRect } from './tile-quarters';

describe('tile quarters', () => {
	it.each([
		// T, then TL, TR, BL, BR as [x, y, width, height]
		[16, [0, 0, 8, 8], [8, 0, 8, 8], [0, 8, 8, 8], [8, 8, 8, 8]],
		[15, [0, 0, 7, 7], [7, 0, 8, 7], [0, 7, 7, 8], [7, 7, 8, 8]],
		[2, [0, 0, 1, 1], [1, 0, 1, 1], [0, 1, 1, 1], [1, 1, 1, 1]],
		[1, [0, 0, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1], [0, 0, 1, 1]]
	])(
		'a %i px tile splits at floor(T / 2), the right and bottom quarters taking the odd pixel',
		(size, ...rects) => {
			const got = ([0, 1, 2, 3] as const).map((q) => {
				const r = quarterRect(size, q);
				return [r.x, r.y, r.width, r.height];
			});
			expect(got).toEqual(rects);
		}
	);

	it('places a quarter of tile [c, r] at c·T and r·T', () => {
		expect(tileQuarterRect(15, [10, 1], 3)).toEqual({ x: 157, y: 22, width: 8, height: 8 });
	});

	it.each([
		[
			'inside',
			{ x: 16, y: 0, width: 16, height: 16 },
			{ source: { x: 16, y: 0, width: 16, height: 16 }, destination: { x: 5, y: 6 } }
		],
		['past the right edge', { x: 48, y: 0, width: 16, height: 16 }, null],
		[
			'half past the right edge',
			{ x: 40, y: 8, width: 16, height: 16 },
			{ source: { x: 40, y: 8, width: 8, height: 16 }, destination: { x: 5, y: 6 } }
		],
		[
			'before the left edge',
			{ x: -8, y: -4, width: 16, height: 16 },
			{ source: { x: 0, y: 0, width: 8, height: 12 }, destination: { x: 13, y: 10 } }
		],
		['below the bottom', { x: 0, y: 48, width: 16, height: 16 }, null]
	])('clips a copy %s of a 48 x 48 image', (_case, source, expected) => {
		expect(clipToImage(source, { x: 5, y: 6 }, 48, 48)).toEqual(expected);
	});

	it.each([
		[16, true],
		[1, true],
		[512, true],
		[0, false],
		[-16, false],
		[15.5, false],
		[513, false],
		[Number.NaN, false],
		[Infinity, false],
		['16', false],
		[null, false]
	])('a tile size of %s is usable: %s', (size, usable) => {
		expect(isUsableTileSize(size)).toBe(usable);
	});
});
