#!/usr/bin/env node
// Draws the two autotile template images the create dialog and the format buttons show, at 16 px
// per tile in three greys (dark 116 is border, 144 the border's inner rim, light 196 is inside):
// `wang.png` (5 x 3 tiles) and `rpgmaker.png` (2 x 3 tiles). Each tile quarter is drawn from its
// kind, so both templates give the same sheet. Run with `node scripts/draw-autotile-templates.mjs`;
// commit the PNGs it writes (a unit test checks they are current).
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { canvas, encodePng, setPixel } from './lib/pixels.mjs';

export const templateDir = join(
	dirname(fileURLToPath(import.meta.url)),
	'..',
	'frontend',
	'assets',
	'autotiles',
	'templates'
);
export const templateTileSize = 16;

const dark = [116, 116, 116, 255];
const rim = [144, 144, 144, 255];
const light = [196, 196, 196, 255];

/** Quarter kinds: 0 outer corner, 1 left/right edge, 2 top/bottom edge, 3 inner corner, 4 interior. */
const outerCorner = 0;
const verticalEdge = 1;
const horizontalEdge = 2;
const innerCorner = 3;

/**
 * The quarter kinds of every template tile, row by row, each tile as its quarters TL, TR, BL, BR.
 * "wang": a 3 x 3 island, a 2 x 2 block of interior with a hole at its centre, and two interior
 * tiles with inner corners on one diagonal each. "rpgmaker": a lone tile, the four inner corners
 * and a 2 x 2 island.
 */
export const templateKinds = {
	wang: [
		['0214', '2244', '2041', '4443', '4434'],
		['1414', '4444', '4141', '4344', '3444'],
		['1402', '4422', '4120', '4334', '3443']
	],
	rpgmaker: [
		['0000', '3333'],
		['0214', '2041'],
		['1402', '4120']
	]
};

/**
 * The colour of pixel (x, y) of a quarter of the given kind, counted from the quarter's corner
 * that is also the tile's corner (so one drawing serves all four quarters, mirrored).
 */
/** @param {number} kind @param {number} x @param {number} y */
function quarterPixel(kind, x, y) {
	const distance =
		kind === outerCorner
			? Math.min(x, y)
			: kind === verticalEdge
				? x
				: kind === horizontalEdge
					? y
					: kind === innerCorner
						? Math.max(x, y)
						: Infinity;
	return distance < 2 ? dark : distance < 3 ? rim : light;
}

/** @param {string[][]} rows */
function drawTemplate(rows, tileSize = templateTileSize) {
	const half = Math.floor(tileSize / 2);
	const c = canvas(rows[0].length * tileSize, rows.length * tileSize);
	rows.forEach((row, r) =>
		row.forEach((tile, column) => {
			for (let y = 0; y < tileSize; y++)
				for (let x = 0; x < tileSize; x++) {
					const right = x >= half;
					const bottom = y >= half;
					const kind = Number(tile[(bottom ? 2 : 0) + (right ? 1 : 0)]);
					const fromCornerX = right ? tileSize - 1 - x : x;
					const fromCornerY = bottom ? tileSize - 1 - y : y;
					setPixel(c, column * tileSize + x, r * tileSize + y, quarterPixel(kind, fromCornerX, fromCornerY));
				}
		})
	);
	return encodePng(c);
}

/** The template files by name. */
export function drawAutotileTemplates() {
	return {
		'wang.png': drawTemplate(templateKinds.wang),
		'rpgmaker.png': drawTemplate(templateKinds.rpgmaker)
	};
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
	mkdirSync(templateDir, { recursive: true });
	for (const [name, data] of Object.entries(drawAutotileTemplates())) {
		writeFileSync(join(templateDir, name), data);
		console.log(`wrote ${name} (${data.length} bytes)`);
	}
}
