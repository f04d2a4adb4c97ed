import { inflateSync } from 'node:zlib';
import { encodeWav, pngFrom } from '../../scripts/lib/pixels.mjs';

/** A PNG of one solid RGBA colour. */
export function solidPng(width: number, height: number, rgba: [number, number, number, number]): Buffer {
	return pngFrom(width, height, () => rgba);
}

/** A mono WAV holding a sine tone. */
export function toneWav(seconds: number, sampleRate = 22050, frequency = 440): Buffer {
	const samples = Array.from(
		{ length: Math.round(seconds * sampleRate) },
		(_, i) => 0.25 * Math.sin((2 * Math.PI * frequency * i) / sampleRate)
	);
	return encodeWav(samples, sampleRate);
}

/** The asset-scheme URL of a local file; mirrors the host's asset_url_from_path. */
export function assetUrl(absolutePath: string): string {
	return 'asset://localhost/' + encodeURIComponent(absolutePath);
}

/**
 * The RGB of a pixel of an 8-bit, non-interlaced RGB or RGBA PNG (what the web view's screenshots
 * are); throws on any other kind.
 */
export function pngPixel(png: Buffer, x: number, y: number): number[] {
	const width = png.readUInt32BE(16);
	const [depth, colourType, interlace] = [png[24], png[25], png[28]];
	const channels = colourType === 6 ? 4 : colourType === 2 ? 3 : 0;
	if (depth !== 8 || !channels || interlace !== 0)
		throw new Error(`unsupported PNG (${depth}, ${colourType})`);
	const chunks: Buffer[] = [];
	for (let at = 8; at < png.length;) {
		const length = png.readUInt32BE(at);
		if (png.toString('latin1', at + 4, at + 8) === 'IDAT') chunks.push(png.subarray(at + 8, at + 8 + length));
		at += 12 + length;
	}
	const data = inflateSync(Buffer.concat(chunks));
	const stride = width * channels;
	let previous = new Uint8Array(stride);
	let row = new Uint8Array(stride);
	for (let line = 0; line <= y; line++) {
		const start = line * (stride + 1);
		const filter = data[start];
		row = new Uint8Array(stride);
		for (let i = 0; i < stride; i++) {
			const raw = data[start + 1 + i];
			const left = i >= channels ? row[i - channels] : 0;
			const up = previous[i];
			const upLeft = i >= channels ? previous[i - channels] : 0;
			const predictor =
				filter === 0
					? 0
					: filter === 1
						? left
						: filter === 2
							? up
							: filter === 3
								? (left + up) >> 1
								: paeth(left, up, upLeft);
			row[i] = (raw + predictor) & 0xff;
		}
		previous = row;
	}
	return Array.from(row.subarray(x * channels, x * channels + 3));
}

function paeth(a: number, b: number, c: number): number {
	const p = a + b - c;
	const [pa, pb, pc] = [Math.abs(p - a), Math.abs(p - b), Math.abs(p - c)];
	return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}
