/**
 * Autotile variants: which of the 47 tiles of a 12 x 4 autotile sheet a terrain cell draws,
 * chosen from which of its eight neighbours hold the same terrain.
 */

/** Neighbour bits of a mask. North is the row above (smaller y). */
export const NE = 1;
export const N = 2;
export const NW = 4;
export const W = 8;
export const E = 16;
export const SW = 32;
export const S = 64;
export const SE = 128;

/**
 * The mask drawn at each position of the sheet, row by row (variant v sits at column v mod 12,
 * row floor(v / 12)); null where the sheet holds no variant.
 */
export const autotileMaskToTile: readonly (readonly (number | null)[])[] = [
	[64, 80, 88, 72, 94, 216, 120, 91, 208, 250, 248, 104],
	[66, 82, 90, 74, 210, 251, 254, 106, 211, 123, null, 126],
	[2, 18, 26, 10, 83, 223, 127, 78, 219, 255, 222, 110],
	[0, 16, 24, 8, 122, 27, 30, 218, 19, 31, 95, 14]
];

export const autotileSheetColumns = 12;
export const autotileSheetRows = 4;

/** The variant drawn for every cell whose neighbours all hold its terrain; also the fallback tile. */
export const fallbackTile = 33;

/** Mask -> variant; -1 for masks the sheet does not draw. */
export const variantOfMask: Int16Array = (() => {
	const table = new Int16Array(256).fill(-1);
	autotileMaskToTile.forEach((row, r) =>
		row.forEach((mask, c) => {
			if (mask !== null) table[mask] = r * autotileSheetColumns + c;
		})
	);
	return table;
})();

export interface AutotileNeighbours {
	nw: boolean;
	n: boolean;
	ne: boolean;
	w: boolean;
	e: boolean;
	sw: boolean;
	s: boolean;
	se: boolean;
}

/** The neighbour mask; a corner counts only when both edges beside it are set. */
export function autotileMask({ nw, n, ne, w, e, sw, s, se }: AutotileNeighbours): number {
	let mask = 0;
	if (n) mask |= N;
	if (w) mask |= W;
	if (e) mask |= E;
	if (s) mask |= S;
	if (ne && n && e) mask |= NE;
	if (nw && n && w) mask |= NW;
	if (sw && s && w) mask |= SW;
	if (se && s && e) mask |= SE;
	return mask;
}

/** The variant of a mask, or -1 (logged) for a mask the sheet does not draw. */
export function variantForMask(mask: number): number {
	const variant = mask >= 0 && mask < 256 ? variantOfMask[mask] : -1;
	if (variant < 0) console.warn('not in bitmask!', mask);
	return variant;
}

/**
 * Variants of a grid of flags: for each set cell the variant of its neighbour mask (neighbours
 * outside the grid are not set), -1 for cells that are not set.
 */
export function autotileIndices(rows: readonly (readonly boolean[])[]): number[][] {
	const at = (x: number, y: number) => rows[y]?.[x] === true;
	return rows.map((row, y) =>
		row.map((set, x) =>
			set
				? variantForMask(
						autotileMask({
							nw: at(x - 1, y - 1),
							n: at(x, y - 1),
							ne: at(x + 1, y - 1),
							w: at(x - 1, y),
							e: at(x + 1, y),
							sw: at(x - 1, y + 1),
							s: at(x, y + 1),
							se: at(x + 1, y + 1)
						})
					)
				: -1
		)
	);
}

/**
 * The variant of cell `i` of a flat grid of terrain classes (`width` columns, `height` rows) for
 * the class `cls`: the same result as `autotileIndices` over the flags "class equals cls".
 */
export function variantAt(
	classes: ArrayLike<number>,
	width: number,
	height: number,
	i: number,
	cls: number
): number {
	const x = i % width;
	const y = (i - x) / width;
	const hasN = y > 0;
	const hasS = y < height - 1;
	const hasW = x > 0;
	const hasE = x < width - 1;
	const n = hasN && classes[i - width] === cls;
	const s = hasS && classes[i + width] === cls;
	const w = hasW && classes[i - 1] === cls;
	const e = hasE && classes[i + 1] === cls;
	let mask = 0;
	if (n) mask |= N;
	if (w) mask |= W;
	if (e) mask |= E;
	if (s) mask |= S;
	if (n && e && classes[i - width + 1] === cls) mask |= NE;
	if (n && w && classes[i - width - 1] === cls) mask |= NW;
	if (s && w && classes[i + width - 1] === cls) mask |= SW;
	if (s && e && classes[i + width + 1] === cls) mask |= SE;
	return variantOfMask[mask];
}
