import { describe, expect, it, vi } from 'vitest';

vi.mock('$env/dynamic/public', () => ({ env: {} }));
const { gridLineLayout } = await import('./grid-overlay');

const camera = (zoom: number, scrollX = 0, scrollY = 0) => ({
	width: 320,
	height: 240,
	zoom,
	scrollX,
	scrollY,
	originX: 0.5,
	originY: 0.5
});

describe('grid line layout', () => {
	it.each([
		// zoom, CSS px per world px on a 320 px canvas, lines every n tiles, device px between lines
		[2, 1, 1, 32],
		[0.5, 1, 2, 16],
		[0.5, 2, 2, 32],
		[0.25, 1, 4, 16]
	])('at zoom %s and device ratio %s: every %s tiles, %s device px apart', (zoom, ratio, every, step) => {
		const layout = gridLineLayout(camera(zoom), 16, 320, 240, ratio)!;
		expect(layout.everyTiles).toBe(every);
		expect(layout.stepX).toBe(step);
		expect(layout.stepY).toBe(step);
	});

	it('puts a line where a grid column crosses the view, also left of the world origin', () => {
		// Zoom 2 about the centre: the view's left edge is at world -85 + 80 = -5, so the line at
		// world 0 lies 5 world px (10 CSS px) in.
		expect(gridLineLayout(camera(2, -85, 0), 16, 320, 240, 1)!.firstX).toBe(10);
		expect(gridLineLayout(camera(1, 4, 0), 16, 320, 240, 1)!.firstX).toBe(12);
	});

	it('gives no layout without a tile size or a canvas', () => {
		expect(gridLineLayout(camera(1), 0, 320, 240, 1)).toBe(null);
		expect(gridLineLayout(camera(1), 16, 0, 240, 1)).toBe(null);
	});
});
