#!/usr/bin/env node
// Draws the small images the game falls back to when a story lacks its own art:
// five 16x16 actor strips, the grey 192x64 terrain sheet, the dialogue indicator and the
// image placeholder. Run with `node scripts/draw-fallback-art.mjs`; commit the PNGs it writes.
import { writeFileSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { encodePng } from './lib/pixels.mjs';

const outDir = join(dirname(fileURLToPath(import.meta.url)), '..', 'frontend', 'model', 'art');

/** An RGBA canvas with just enough drawing for pixel art. */
function canvas(width, height) {
	const pixels = new Uint8Array(width * height * 4);
	const set = (x, y, [r, g, b, a = 255]) => {
		if (x < 0 || y < 0 || x >= width || y >= height) return;
		pixels.set([r, g, b, a], (y * width + x) * 4);
	};
	const rect = (x, y, w, h, color) => {
		for (let j = y; j < y + h; j++) for (let i = x; i < x + w; i++) set(i, j, color);
	};
	const png = () => encodePng({ width, height, data: pixels });
	return { set, rect, png };
}

const outline = [34, 32, 52];
const skin = [238, 195, 154];
const shirt = [91, 110, 225];
const trousers = [63, 63, 116];
const eye = [20, 20, 30];

/** One 16x16 figure: facing one way, legs and arms in one of four walk poses (0 stands). */
function drawActor(c, ox, facing, pose) {
	const bob = pose === 1 || pose === 3 ? 1 : 0;
	// Head with outline.
	c.rect(ox + 5, 1 + bob, 6, 6, outline);
	c.rect(ox + 6, 2 + bob, 4, 4, skin);
	// Body.
	c.rect(ox + 4, 7 + bob, 8, 5, outline);
	c.rect(ox + 5, 8 + bob, 6, 3, shirt);
	// Legs: apart in poses 1 and 3, swapped between them.
	const left = pose === 1 ? 1 : pose === 3 ? -1 : 0;
	c.rect(ox + 5 + left, 12, 2, 3, trousers);
	c.rect(ox + 9 - left, 12, 2, 3, trousers);
	// Eyes show the facing.
	if (facing === 'down') {
		c.set(ox + 7, 4 + bob, eye);
		c.set(ox + 8, 4 + bob, eye);
	} else if (facing === 'left') {
		c.set(ox + 6, 4 + bob, eye);
	} else if (facing === 'right') {
		c.set(ox + 9, 4 + bob, eye);
	} else {
		c.rect(ox + 6, 2 + bob, 4, 2, trousers); // hair seen from behind
	}
}

function actorStrip(facing, poses) {
	const c = canvas(16 * poses.length, 16);
	poses.forEach((pose, i) => drawActor(c, i * 16, facing, pose));
	return c.png();
}

function terrainSheet() {
	const c = canvas(192, 64);
	for (let ty = 0; ty < 4; ty++) {
		for (let tx = 0; tx < 12; tx++) {
			c.rect(tx * 16, ty * 16, 16, 16, [112, 112, 112]);
			c.rect(tx * 16 + 1, ty * 16 + 1, 14, 14, [136, 136, 136]);
		}
	}
	return c.png();
}

function indicator() {
	// A small downward arrow that bobs over whoever speaks.
	const c = canvas(16, 16);
	for (let row = 0; row < 7; row++) {
		c.rect(2 + row, 4 + row, 12 - row * 2, 1, row === 0 ? outline : [255, 255, 255]);
		c.set(1 + row, 4 + row, outline);
		c.set(14 - row, 4 + row, outline);
	}
	return c.png();
}

function placeholder() {
	const c = canvas(32, 32);
	for (let y = 0; y < 32; y += 8)
		for (let x = 0; x < 32; x += 8)
			c.rect(x, y, 8, 8, (x + y) % 16 === 0 ? [170, 170, 170] : [204, 204, 204]);
	for (let i = 4; i < 28; i++) {
		c.set(i, i, [120, 120, 120]);
		c.set(31 - i, i, [120, 120, 120]);
	}
	return c.png();
}

const files = {
	'actor-fallback-idle.png': actorStrip('down', [0, 2]),
	'actor-fallback-right.png': actorStrip('right', [0, 1, 2, 3]),
	'actor-fallback-up.png': actorStrip('up', [0, 1, 2, 3]),
	'actor-fallback-down.png': actorStrip('down', [0, 1, 2, 3]),
	'actor-fallback-left.png': actorStrip('left', [0, 1, 2, 3]),
	'fallback-terrain.png': terrainSheet(),
	'floating-indicator.png': indicator(),
	'image-placeholder.png': placeholder()
};

mkdirSync(outDir, { recursive: true });
for (const [name, data] of Object.entries(files)) {
	writeFileSync(join(outDir, name), data);
	console.log(`wrote ${name} (${data.length} bytes)`);
}
