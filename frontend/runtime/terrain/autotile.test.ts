import { describe, expect, it, vi } from 'vitest';
import { autotileIndices, autotileMask, autotileMaskToTile, variantAt, variantForMask } from './autotile';

const T = true;
const F = false;

/** Flags from a picture: "#" set, anything else not set. */
const flags = (...rows: string[]) => rows.map((row) => [...row].map((c) => c === '#'));

describe('autotile sheet table', () => {
	it('holds 47 distinct masks on a 12 x 4 sheet, none at position 22', () => {
		expect(autotileMaskToTile.map((row) => row.length)).toEqual([12, 12, 12, 12]);
		const masks = autotileMaskToTile.flat();
		expect(masks[22]).toBeNull();
		const present = masks.filter((m) => m !== null);
		expect(new Set(present).size).toBe(47);
	});

	it('draws a variant for every one of the 256 neighbour combinations, at the position of its mask', () => {
		for (let bits = 0; bits < 256; bits++) {
			const b = (n: number) => (bits & (1 << n)) !== 0;
			const mask = autotileMask({
				nw: b(0),
				n: b(1),
				ne: b(2),
				w: b(3),
				e: b(4),
				sw: b(5),
				s: b(6),
				se: b(7)
			});
			const variant = variantForMask(mask);
			expect(variant).toBeGreaterThanOrEqual(0);
			expect(autotileMaskToTile[Math.floor(variant / 12)][variant % 12]).toBe(mask);
		}
	});

	it('counts a corner only with both edges beside it', () => {
		expect(autotileMask({ nw: T, n: F, ne: T, w: T, e: F, sw: T, s: F, se: T })).toBe(8);
		expect(autotileMask({ nw: T, n: T, ne: T, w: T, e: T, sw: T, s: T, se: T })).toBe(255);
		expect(autotileMask({ nw: F, n: T, ne: T, w: F, e: T, sw: F, s: F, se: F })).toBe(1 + 2 + 16);
	});

	it('logs a mask the sheet does not draw and gives -1', () => {
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		expect(variantForMask(1)).toBe(-1);
		expect(warn).toHaveBeenCalledWith('not in bitmask!', 1);
		warn.mockRestore();
	});
});

describe('autotileIndices', () => {
	it.each([
		['a single cell', flags('#'), [[36]]],
		[
			'cells touching only at a corner',
			flags('#.', '.#'),
			[
				[36, -1],
				[-1, 36]
			]
		],
		['a horizontal run', flags('###'), [[37, 38, 39]]],
		['a vertical run', flags('#', '#', '#'), [[0], [12], [24]]],
		[
			'a 3 x 3 block',
			flags('###', '###', '###'),
			[
				[8, 10, 11],
				[20, 33, 35],
				[44, 45, 47]
			]
		],
		[
			'a block with a missing corner',
			flags('##.', '###', '###'),
			[
				[8, 11, -1],
				[20, 18, 11],
				[44, 45, 47]
			]
		]
	])('%s', (_name, rows, expected) => {
		expect(autotileIndices(rows)).toEqual(expected);
	});

	it('agrees with the flat-grid variant lookup on a random grid', () => {
		let seed = 7;
		const random = () => (seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x7fffffff;
		const width = 23;
		const height = 17;
		const classes = Array.from({ length: width * height }, () => Math.floor(random() * 3) - 1);
		for (const cls of [0, 1]) {
			const rows = Array.from({ length: height }, (_, y) =>
				Array.from({ length: width }, (_, x) => classes[x + y * width] === cls)
			);
			const expected = autotileIndices(rows).flat();
			const actual = classes.map((c, i) => (c === cls ? variantAt(classes, width, height, i, cls) : -1));
			expect(actual).toEqual(expected);
		}
	});
});
