import { describe, expect, it } from 'vitest';
import {
	assertPictureFits,
	isPictureTooLarge,
	maxPictureSide,
	pictureSize,
	readPictureSize
} from './picture-size';
import { pictureHeader, type PictureFormat } from './testing/picture-headers';

const formats: PictureFormat[] = ['png', 'gif', 'bmp', 'webp-lossless', 'webp-extended', 'jpeg'];

describe('the size a picture file gives', () => {
	it.each(formats)('reads a %s header', (format) => {
		expect(pictureSize(pictureHeader(format, 300, 200))).toEqual({ width: 300, height: 200 });
		expect(pictureSize(pictureHeader(format, 9000, 16))).toEqual({ width: 9000, height: 16 });
	});

	it.each([
		['a sound', new TextEncoder().encode('RIFF\u0000\u0000\u0000\u0000WAVEfmt ')],
		['text', new TextEncoder().encode('hello')],
		['nothing', new Uint8Array(0)],
		['a cut PNG', pictureHeader('png', 10, 10).subarray(0, 20)]
	])('gives none for %s', (_case, bytes) => {
		expect(pictureSize(bytes)).toBeNull();
	});

	it.each([
		[maxPictureSide, maxPictureSide, false],
		[maxPictureSide + 1, 1, true],
		[1, maxPictureSide + 1, true]
	])('a picture of %i × %i is too large: %s', (width, height, tooLarge) => {
		expect(isPictureTooLarge({ width, height })).toBe(tooLarge);
	});

	it('finds a JPEG frame header past a large segment, reading the file whole', async () => {
		const header = pictureHeader('jpeg', 40000, 30000);
		const filler = new Uint8Array(300 * 1024);
		// Comment segments of 60000 bytes each fill the space before the frame header.
		const segments: number[] = [];
		for (let at = 0; at + 60004 < filler.length; at += 60004)
			segments.push(0xff, 0xfe, 60002 >> 8, 60002 & 0xff, ...new Array<number>(60000).fill(0x20));
		const file = new Blob([header.subarray(0, 2), Uint8Array.from(segments), header.subarray(2)]);
		expect(await readPictureSize(file)).toEqual({ width: 40000, height: 30000 });
	});

	it('refuses a 40000 × 40000 picture with a message naming its size', async () => {
		await expect(
			assertPictureFits(new Blob([pictureHeader('png', 40000, 40000)]), 'huge.png')
		).rejects.toThrow(
			'Picture huge.png is 40000 × 40000 pixels; the game can draw pictures up to 8192 × 8192.'
		);
		await expect(assertPictureFits(new Blob([pictureHeader('png', 8192, 8192)]))).resolves.toBeUndefined();
	});
});
