/**
 * The size a picture file says it has, read from its header without decoding it, and the largest
 * picture the game can draw. A picture is drawn as one texture: one wider or taller than the
 * largest texture graphics hardware commonly takes cannot be drawn, and decoding it alone can take
 * gigabytes (a 40000 x 40000 PNG of a few hundred KiB is 6.4 GB of pixels), so it is refused
 * before it is stored.
 */

/** Widest and tallest picture the game can use, in pixels. */
export const maxPictureSide = 8192;

export interface PictureSize {
	width: number;
	height: number;
}

/** A picture wider or taller than `maxPictureSide`; the message names its size. */
export class PictureTooLargeError extends Error {
	constructor(
		readonly size: PictureSize,
		name?: string
	) {
		super(
			`${name ? `Picture ${name}` : 'The picture'} is ${size.width} × ${size.height} pixels; ` +
				`the game can draw pictures up to ${maxPictureSide} × ${maxPictureSide}.`
		);
	}
}

const startsWith = (bytes: Uint8Array, prefix: readonly number[], at = 0) =>
	bytes.length >= at + prefix.length && prefix.every((value, index) => bytes[at + index] === value);
const ascii = (text: string) => Array.from(text, (character) => character.charCodeAt(0));

const png = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const gif87 = ascii('GIF87a');
const gif89 = ascii('GIF89a');
const riff = ascii('RIFF');
const webp = ascii('WEBP');

/** JPEG start-of-frame markers: every SOFn but DHT (C4), JPG (C8) and DAC (CC). */
const isStartOfFrame = (marker: number) =>
	marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;

function jpegSize(view: DataView): PictureSize | null {
	let at = 2;
	while (at + 4 <= view.byteLength) {
		if (view.getUint8(at) !== 0xff) return null;
		const marker = view.getUint8(at + 1);
		if (marker === 0xff) {
			at++;
			continue;
		}
		// Markers without a length: standalone (TEM, RSTn, SOI, EOI).
		if (marker === 0x01 || (marker >= 0xd0 && marker <= 0xd9)) {
			at += 2;
			continue;
		}
		if (isStartOfFrame(marker)) {
			if (at + 9 > view.byteLength) return null;
			return { height: view.getUint16(at + 5), width: view.getUint16(at + 7) };
		}
		at += 2 + view.getUint16(at + 2);
	}
	return null;
}

function webpSize(view: DataView, bytes: Uint8Array): PictureSize | null {
	const chunk = String.fromCharCode(...bytes.subarray(12, 16));
	if (chunk === 'VP8X' && bytes.length >= 30) {
		const width = 1 + (view.getUint16(24, true) | (view.getUint8(26) << 16));
		const height = 1 + (view.getUint16(27, true) | (view.getUint8(29) << 16));
		return { width, height };
	}
	if (chunk === 'VP8L' && bytes.length >= 25) {
		const bits = view.getUint32(21, true);
		return { width: 1 + (bits & 0x3fff), height: 1 + ((bits >>> 14) & 0x3fff) };
	}
	if (chunk === 'VP8 ' && bytes.length >= 30)
		return { width: view.getUint16(26, true) & 0x3fff, height: view.getUint16(28, true) & 0x3fff };
	return null;
}

/**
 * The width and height a PNG, GIF, BMP, WebP or JPEG header gives, or null when the bytes are
 * none of these (or too short to tell). Only the header is read: a JPEG's frame header may lie
 * past other segments, so give it the whole file.
 */
export function pictureSize(bytes: Uint8Array): PictureSize | null {
	const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
	if (startsWith(bytes, png) && bytes.length >= 24)
		return { width: view.getUint32(16), height: view.getUint32(20) };
	if ((startsWith(bytes, gif87) || startsWith(bytes, gif89)) && bytes.length >= 10)
		return { width: view.getUint16(6, true), height: view.getUint16(8, true) };
	if (startsWith(bytes, ascii('BM')) && bytes.length >= 26) {
		const header = view.getUint32(14, true);
		if (header === 12) return { width: view.getUint16(18, true), height: view.getUint16(20, true) };
		return { width: Math.abs(view.getInt32(18, true)), height: Math.abs(view.getInt32(22, true)) };
	}
	if (startsWith(bytes, riff) && startsWith(bytes, webp, 8)) return webpSize(view, bytes);
	if (startsWith(bytes, [0xff, 0xd8])) return jpegSize(view);
	return null;
}

/** True when a picture of this size is wider or taller than the game can draw. */
export function isPictureTooLarge(size: PictureSize | null): size is PictureSize {
	return size !== null && (size.width > maxPictureSide || size.height > maxPictureSide);
}

/** How much of a file is read to find its size; a JPEG not told by then is read whole. */
const headBytes = 256 * 1024;

/** The size a file's header gives (see `pictureSize`), reading no more of it than needed. */
export async function readPictureSize(file: Blob): Promise<PictureSize | null> {
	const head = new Uint8Array(await file.slice(0, headBytes).arrayBuffer());
	const size = pictureSize(head);
	if (size !== null || file.size <= headBytes || !startsWith(head, [0xff, 0xd8])) return size;
	return pictureSize(new Uint8Array(await file.arrayBuffer()));
}

/** Refuses (with `PictureTooLargeError`) a picture file larger than the game can draw. */
export async function assertPictureFits(file: Blob, name?: string): Promise<void> {
	const size = await readPictureSize(file);
	if (isPictureTooLarge(size)) throw new PictureTooLargeError(size, name);
}
