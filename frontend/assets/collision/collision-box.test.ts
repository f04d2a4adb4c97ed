import { describe, expect, it } from 'vitest';
import {
	dragBox,
	fitBoxToSource,
	fitDisplaySize,
	travelInSource,
	type CollisionDragMode
} from './collision-box';

describe('fit', () => {
	it.each([
		['a 32 x 32 image in a 250 px container', 32, 32, 250, { width: 250, height: 250 }],
		['a 32 x 32 image in a 600 px container', 32, 32, 600, { width: 300, height: 300 }],
		['a 16 x 16 first frame of a strip', 16, 16, 600, { width: 300, height: 300 }],
		['a wide image', 64, 16, 600, { width: 300, height: 75 }],
		['a tall image', 10, 40, 600, { width: 75, height: 300 }],
		['a 3 x 7 image rounds', 3, 7, 600, { width: 129, height: 300 }],
		['a container not laid out yet', 32, 32, 0, { width: 0, height: 0 }],
		['no picture yet', 0, 0, 300, { width: 0, height: 0 }]
	])('%s', (_label, w, h, container, shown) => {
		expect(fitDisplaySize(w, h, container, 300, 300)).toEqual(shown);
	});
});

describe('the box fitted to the picture when it loads', () => {
	it.each([
		['a box inside stays', { x: 2, y: 3, width: 10, height: 10 }, { x: 2, y: 3, width: 10, height: 10 }],
		[
			'a box larger than the picture is cut to it',
			{ x: 0, y: 0, width: 100, height: 50 },
			{ x: 0, y: 0, width: 32, height: 16 }
		],
		['x beyond the picture', { x: 40, y: 2, width: 10, height: 4 }, { x: 31, y: 2, width: 1, height: 4 }],
		['y beyond the picture', { x: 2, y: 99, width: 4, height: 4 }, { x: 2, y: 15, width: 4, height: 1 }],
		['a negative corner', { x: -5, y: -2, width: 10, height: 6 }, { x: 0, y: 0, width: 10, height: 6 }],
		['zero size', { x: 4, y: 4, width: 0, height: 0 }, { x: 4, y: 4, width: 1, height: 1 }],
		['negative size', { x: 4, y: 4, width: -8, height: -1 }, { x: 4, y: 4, width: 1, height: 1 }],
		[
			'not numbers',
			{ x: NaN, y: 'a', width: null, height: undefined },
			{ x: 0, y: 0, width: 32, height: 16 }
		],
		['huge', { x: 1e308, y: -Infinity, width: Infinity, height: 1e9 }, { x: 31, y: 0, width: 1, height: 16 }]
	])('%s', (_label, box, fitted) => {
		expect(fitBoxToSource(box as never, 32, 16)).toEqual(fitted);
	});

	it('keeps other keys and leaves the box alone before the picture is known', () => {
		expect(fitBoxToSource({ x: 1, y: 1, width: 2, height: 2, note: 'n' } as never, 32, 16)).toMatchObject({
			note: 'n'
		});
		expect(fitBoxToSource({ x: 40, y: 0, width: 0, height: 0 }, 0, 0)).toEqual({
			x: 40,
			y: 0,
			width: 0,
			height: 0
		});
	});
});

describe('dragging', () => {
	const start = { x: 10, y: 10, width: 8, height: 6 };
	it.each([
		['move', 5, -3, { x: 15, y: 7, width: 8, height: 6 }],
		['move', 100, 100, { x: 24, y: 26, width: 8, height: 6 }],
		['move', -100, -100, { x: 0, y: 0, width: 8, height: 6 }],
		['e', 4, 0, { x: 10, y: 10, width: 12, height: 6 }],
		['e', -50, 0, { x: 10, y: 10, width: 1, height: 6 }],
		['e', 50, 0, { x: 10, y: 10, width: 22, height: 6 }],
		['w', 3, 0, { x: 13, y: 10, width: 5, height: 6 }],
		['w', 50, 0, { x: 17, y: 10, width: 1, height: 6 }],
		['w', -50, 0, { x: 0, y: 10, width: 18, height: 6 }],
		['n', 0, 50, { x: 10, y: 15, width: 8, height: 1 }],
		['n', 0, -50, { x: 0 + 10, y: 0, width: 8, height: 16 }],
		['s', 0, 50, { x: 10, y: 10, width: 8, height: 22 }],
		['s', 0, -50, { x: 10, y: 10, width: 8, height: 1 }],
		['se', 2, 3, { x: 10, y: 10, width: 10, height: 9 }],
		['nw', -2, -3, { x: 8, y: 7, width: 10, height: 9 }],
		['ne', 2, -3, { x: 10, y: 7, width: 10, height: 9 }],
		['sw', -2, 3, { x: 8, y: 10, width: 10, height: 9 }],
		['move', 0, 0, start]
	] as [CollisionDragMode, number, number, object][])(
		'%s by %i, %i on a 32 x 32 picture',
		(mode, dx, dy, box) => {
			expect(dragBox(mode, start, dx, dy, 32, 32)).toEqual(box);
		}
	);

	it.each([
		[25, 32, 300, 3],
		[-25, 32, 300, -3],
		[1, 32, 300, 0],
		[10, 32, 0, 0]
	])(
		'%i client pixels over a %i px picture shown at %i px are %i picture pixels',
		(travel, size, shown, pixels) => {
			expect(travelInSource(travel, size, shown)).toBe(pixels);
		}
	);
});
