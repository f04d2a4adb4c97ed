import { describe, expect, it } from 'vitest';
import { imageFieldEntry, imageNumberFields, normalizeImageProperties } from './image-properties';

describe('normalizeImageProperties', () => {
	it('fills a missing or broken value with the defaults', () => {
		const defaults = {
			inGameImageId: '',
			position: { x: 50, y: 50 },
			scale: { x: 1, y: 1 },
			opacity: 1,
			rotation: 0
		};
		for (const broken of [undefined, null, 'text', {}, { position: 'left', scale: [], opacity: NaN }])
			expect(normalizeImageProperties(broken)).toEqual(defaults);
	});

	it.each([
		['scale below the minimum', { scale: { x: 0, y: -3 } }, { scale: { x: 0.1, y: 0.1 } }],
		['opacity above 1', { opacity: 1.7 }, { opacity: 1 }],
		['opacity below 0', { opacity: -0.2 }, { opacity: 0 }],
		[
			'numbers off the 0.01 grid',
			{ position: { x: 33.333, y: 66.666 }, rotation: 12.345 },
			{
				position: { x: 33.33, y: 66.67 },
				rotation: 12.35
			}
		],
		['a scale rounded after clamping', { scale: { x: 0.1049, y: 2.004 } }, { scale: { x: 0.1, y: 2 } }],
		['negative zero', { rotation: -0.001 }, { rotation: 0 }],
		[
			'positions outside the view (kept: the fields clamp)',
			{ position: { x: 140, y: -10 } },
			{
				position: { x: 140, y: -10 }
			}
		]
	])('%s', (_case, value, expected) => {
		const result = normalizeImageProperties({ inGameImageId: 'img', ...value });
		expect(result).toMatchObject({ inGameImageId: 'img', ...expected });
		expect(Object.is(result.rotation, -0)).toBe(false);
	});

	it('keeps a sound value as it is', () => {
		const value = {
			inGameImageId: 'a1',
			position: { x: 12.5, y: 80 },
			scale: { x: 0.5, y: 2 },
			opacity: 0.35,
			rotation: -90
		};
		expect(normalizeImageProperties(value)).toEqual(value);
	});
});

describe('what a number field stores', () => {
	it.each([
		['position', '150', 100],
		['position', '-5', 0],
		['position', '', 0],
		['scale', '0', 0.1],
		['scale', '', 1],
		['scale', '3.5', 3.5],
		['opacity', '2', 1],
		['opacity', '', 1],
		['rotation', '', 0],
		['rotation', '720', 720],
		['rotation', 'abc', 0]
	] as const)('%s field, entry "%s" -> %d', (field, text, stored) => {
		expect(imageFieldEntry(imageNumberFields[field], text)).toBe(stored);
	});
});
