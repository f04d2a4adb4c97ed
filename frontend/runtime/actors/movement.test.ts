import { describe, expect, it } from 'vitest';
import { fitCollisionBox, movementInput, waypointReached } from './movement';

describe('fitCollisionBox', () => {
	it.each([
		[
			'a box wider than the sprite is cut to it',
			{ x: 5, y: 4, width: 40, height: 8 },
			{ x: 0, y: 4, w: 16, h: 8 }
		],
		[
			'a box inside the body stays as it is',
			{ x: 2, y: 10, width: 12, height: 6 },
			{ x: 2, y: 10, w: 12, h: 6 }
		],
		[
			'a box reaching past the edge is pushed back in',
			{ x: 12, y: 14, width: 8, height: 8 },
			{ x: 8, y: 8, w: 8, h: 8 }
		],
		['a negative offset becomes 0', { x: -3, y: -1, width: 4, height: 4 }, { x: 0, y: 0, w: 4, h: 4 }]
	])('%s', (_name, box, fit) => {
		expect(fitCollisionBox(box, 16, 16)).toEqual(fit);
	});
});

describe('movementInput', () => {
	const none = { up: false, down: false, left: false, right: false };
	it.each([
		['nothing', none, [0, 0]],
		['up and right, scaled to length 1', { ...none, up: true, right: true }, [Math.SQRT1_2, -Math.SQRT1_2]],
		['up and down cancel', { ...none, up: true, down: true }, [0, 0]],
		['all four cancel', { up: true, down: true, left: true, right: true }, [0, 0]],
		['left alone', { ...none, left: true }, [-1, 0]]
	])('%s', (_name, input, [x, y]) => {
		const v = movementInput(input);
		expect(v.x).toBeCloseTo(x, 12);
		expect(v.y).toBeCloseTo(y, 12);
	});
});

describe('reaching a waypoint', () => {
	/**
	 * Walks from 3 towards a waypoint at 140 px along one axis as the patrol does, one frame at a
	 * time: either the point is reached, or the walker moves one frame's travel towards it. The
	 * answer is the frame it arrived in, or null when it never did.
	 */
	function walk(speed: number, deltaMs: number): number | null {
		let x = 3;
		for (let frame = 1; frame <= 600; frame++) {
			const distance = Math.abs(140 - x);
			if (waypointReached(distance, speed, deltaMs, 2)) return frame;
			x += Math.sign(140 - x) * ((speed * deltaMs) / 1000);
		}
		return null;
	}

	it.each([
		['the default speed, 60 frames a second', 70, 1000 / 60],
		['ten times the speed', 700, 1000 / 60],
		['ten times the speed on slow frames', 700, 50],
		['fifty times the speed', 3500, 1000 / 60],
		['a hundred and forty times the speed: one step to the point', 9800, 1000 / 60],
		['the default speed on fast frames', 70, 5]
	])('at %s the walker arrives and never oscillates', (_, speed, deltaMs) => {
		const frames = walk(speed, deltaMs);
		expect(frames).not.toBeNull();
		// No more frames than the straight walk takes, plus the last step.
		expect(frames!).toBeLessThanOrEqual(Math.ceil(137 / ((speed * deltaMs) / 1000)) + 1);
	});
});
