import { describe, expect, it } from 'vitest';
import {
	imagePlacementCss,
	movedPosition,
	scaledProperties,
	startScaleDrag,
	type Corner
} from './image-placement';

const reference = { left: 0, top: 0, width: 800, height: 600 };

describe('dragging a corner of an image', () => {
	// An image 200 x 100 px centred at (400, 300): its box runs from (300, 250) to (500, 350).
	const image = { left: 300, top: 250, width: 200, height: 100 };

	it.each<[Corner, { x: number; y: number }, { x: number; y: number }]>([
		// corner dragged, pointer at twice the diagonal from the anchor, expected centre (%)
		['bottom-right', { x: 700, y: 450 }, { x: 62.5, y: 58.333 }],
		['top-left', { x: 100, y: 150 }, { x: 37.5, y: 41.667 }],
		['top-right', { x: 700, y: 150 }, { x: 62.5, y: 41.667 }]
	])(
		'twice the diagonal from %s doubles both scales and moves the centre away from the anchor',
		(corner, pointer, centre) => {
			const drag = startScaleDrag(image, corner, { x: 0.25, y: 0.5 })!;
			const { scale, position } = scaledProperties(drag, pointer, reference);
			expect(scale.x).toBeCloseTo(0.5);
			expect(scale.y).toBeCloseTo(1);
			expect(position.x).toBeCloseTo(centre.x, 2);
			expect(position.y).toBeCloseTo(centre.y, 2);
		}
	);

	it('keeps the anchor corner where it was', () => {
		const drag = startScaleDrag(image, 'bottom-right', { x: 0.25, y: 0.5 })!;
		expect(drag.anchor).toEqual({ x: 300, y: 250 });
		// At the press position nothing changes.
		const same = scaledProperties(drag, { x: 500, y: 350 }, reference);
		expect(same.scale).toEqual({ x: 0.25, y: 0.5 });
		expect(same.position).toEqual({ x: 50, y: 50 });
	});

	it('cancels on a zero diagonal', () => {
		expect(
			startScaleDrag({ left: 10, top: 10, width: 0, height: 0 }, 'bottom-right', { x: 1, y: 1 })
		).toBeNull();
	});

	it('never shrinks below a factor of 0.05, nor a scale below 0.1', () => {
		const drag = startScaleDrag(image, 'bottom-right', { x: 4, y: 1 })!;
		const { scale } = scaledProperties(drag, { x: 300, y: 250 }, reference);
		expect(scale.x).toBeCloseTo(0.2);
		expect(scale.y).toBe(0.1);
	});

	it('clamps the position to the view', () => {
		const drag = startScaleDrag({ left: 700, top: 500, width: 100, height: 100 }, 'top-left', {
			x: 1,
			y: 1
		})!;
		const { position } = scaledProperties(drag, { x: -2000, y: -2000 }, reference);
		expect(position).toEqual({ x: 0, y: 0 });
	});
});

describe('moving an image', () => {
	it.each([
		[
			{ x: 80, y: 60 },
			{ x: 60, y: 60 }
		],
		[
			{ x: -1000, y: 0 },
			{ x: 0, y: 50 }
		],
		[
			{ x: 1000, y: 1000 },
			{ x: 100, y: 100 }
		]
	])('a pointer moved by %o puts the centre at %o percent, within 0..100', (delta, expected) => {
		expect(movedPosition({ x: 50, y: 50 }, delta, reference)).toEqual(expected);
	});
});

describe('the placement of an in-game image', () => {
	const base = { position: { x: 25, y: 75 }, opacity: 0.5, rotation: 90 };
	it.each([
		[{ x: 0.5, y: 0.5 }, 'width: 50%', 'scaleY(1)'],
		[{ x: 0.5, y: 1 }, 'width: 50%', 'scaleY(2)'],
		// Width never falls below a tenth of the view; y is scaled against that width.
		[{ x: 0.01, y: 0.2 }, 'width: 10%', 'scaleY(2)']
	])('scale %o gives %s and %s', (scale, width, stretch) => {
		const css = imagePlacementCss({ ...base, scale });
		expect(css).toContain(width);
		expect(css).toContain(`transform: translate(-50%, -50%) ${stretch} rotate(90deg)`);
		expect(css).toContain('left: 25%');
		expect(css).toContain('top: 75%');
		expect(css).toContain('opacity: 0.5');
	});

	it('animates with the transition, linear and instant without one', () => {
		expect(
			imagePlacementCss({ ...base, scale: { x: 1, y: 1 }, transition: { duration: 300, easing: 'ease-in' } })
		).toContain(
			'transition: left 300ms ease-in, top 300ms ease-in, width 300ms ease-in, transform 300ms ease-in, opacity 300ms ease-in'
		);
		expect(imagePlacementCss({ ...base, scale: { x: 1, y: 1 } })).toContain('left 0ms linear');
	});

	it('keeps an easing or duration that is not its own out of the style', () => {
		const css = imagePlacementCss({
			...base,
			scale: { x: 1, y: 1 },
			transition: { duration: Number.NaN, easing: 'linear; position: fixed; inset: 0' }
		});
		expect(css).toContain('left 0ms linear, top 0ms linear');
		expect(css).not.toContain('position');
	});
});
