// Tiny RGBA PNG and WAV writers with a pixel canvas, for art and sounds drawn in code (Node built-ins only).
import { deflateSync } from 'node:zlib';

const crcTable = new Uint32Array(256).map((_, n) => {
	let c = n;
	for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
	return c >>> 0;
});

function crc32(bytes) {
	let c = 0xffffffff;
	for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
	return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
	const out = Buffer.alloc(12 + data.length);
	out.writeUInt32BE(data.length, 0);
	out.write(type, 4, 'ascii');
	data.copy(out, 8);
	out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
	return out;
}

/** A width × height RGBA canvas, fully transparent. */
export function canvas(width, height) {
	return { width, height, data: new Uint8Array(width * height * 4) };
}

/** "#rrggbb" or "#rrggbbaa" to [r, g, b, a]. */
export function rgba(hex) {
	const v = hex.replace('#', '');
	return [0, 2, 4, 6].map((i) => (i < v.length ? parseInt(v.slice(i, i + 2), 16) : 255));
}

export function setPixel(c, x, y, color) {
	if (x < 0 || y < 0 || x >= c.width || y >= c.height || !color) return;
	c.data.set(color, (y * c.width + x) * 4);
}

export function fillRect(c, x, y, w, h, color) {
	for (let j = y; j < y + h; j++) for (let i = x; i < x + w; i++) setPixel(c, i, j, color);
}

/**
 * Draws pixel art given as rows of palette letters ("." is transparent) at (x, y), each pixel
 * `scale` × `scale`.
 */
export function drawRows(c, rows, palette, x = 0, y = 0, scale = 1) {
	rows.forEach((row, j) =>
		[...row].forEach((letter, i) => {
			if (letter === '.' || letter === ' ') return;
			const color = palette[letter];
			if (!color) throw new Error(`No colour for "${letter}"`);
			fillRect(c, x + i * scale, y + j * scale, scale, scale, color);
		})
	);
}

export function encodePng(c) {
	const header = Buffer.alloc(13);
	header.writeUInt32BE(c.width, 0);
	header.writeUInt32BE(c.height, 4);
	header[8] = 8; // bit depth
	header[9] = 6; // RGBA
	const stride = c.width * 4;
	const raw = Buffer.alloc((stride + 1) * c.height);
	for (let y = 0; y < c.height; y++) {
		raw[y * (stride + 1)] = 0;
		Buffer.from(c.data.buffer, y * stride, stride).copy(raw, y * (stride + 1) + 1);
	}
	return Buffer.concat([
		Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
		chunk('IHDR', header),
		chunk('IDAT', deflateSync(raw, { level: 9 })),
		chunk('IEND', Buffer.alloc(0))
	]);
}

/** 8-bit mono WAV from samples in -1..1. */
export function encodeWav(samples, sampleRate) {
	const out = Buffer.alloc(44 + samples.length);
	out.write('RIFF', 0, 'ascii');
	out.writeUInt32LE(36 + samples.length, 4);
	out.write('WAVEfmt ', 8, 'ascii');
	out.writeUInt32LE(16, 16);
	out.writeUInt16LE(1, 20); // PCM
	out.writeUInt16LE(1, 22); // mono
	out.writeUInt32LE(sampleRate, 24);
	out.writeUInt32LE(sampleRate, 28);
	out.writeUInt16LE(1, 32);
	out.writeUInt16LE(8, 34);
	out.write('data', 36, 'ascii');
	out.writeUInt32LE(samples.length, 40);
	samples.forEach((s, i) => (out[44 + i] = Math.round(128 + Math.max(-1, Math.min(1, s)) * 127)));
	return out;
}

/** A width × height PNG whose pixel (x, y) has the colour `colorAt(x, y)` ([r, g, b, a]). */
export function pngFrom(width, height, colorAt) {
	const c = canvas(width, height);
	for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) setPixel(c, x, y, colorAt(x, y));
	return encodePng(c);
}
