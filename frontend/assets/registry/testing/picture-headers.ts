/**
 * The first bytes of picture files of any claimed size: enough of each format's header for a
 * reader of sizes, without the pixels (a 40000 x 40000 picture in a few bytes).
 */
const u16le = (value: number) => [value & 0xff, (value >>> 8) & 0xff];
const u16be = (value: number) => [(value >>> 8) & 0xff, value & 0xff];
const u24le = (value: number) => [value & 0xff, (value >>> 8) & 0xff, (value >>> 16) & 0xff];
const u32le = (value: number) => [...u16le(value & 0xffff), ...u16le(value >>> 16)];
const u32be = (value: number) => [...u16be(value >>> 16), ...u16be(value & 0xffff)];
const ascii = (text: string) => Array.from(text, (character) => character.charCodeAt(0));

export type PictureFormat = 'png' | 'gif' | 'bmp' | 'webp-lossless' | 'webp-extended' | 'jpeg';

export function pictureHeader(format: PictureFormat, width: number, height: number): Uint8Array<ArrayBuffer> {
	switch (format) {
		case 'png':
			return Uint8Array.from([
				...[0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a],
				...u32be(13),
				...ascii('IHDR'),
				...u32be(width),
				...u32be(height),
				8,
				6,
				0,
				0,
				0,
				...u32be(0)
			]);
		case 'gif':
			return Uint8Array.from([...ascii('GIF89a'), ...u16le(width), ...u16le(height), 0, 0, 0]);
		case 'bmp':
			return Uint8Array.from([
				...ascii('BM'),
				...u32le(0),
				...u32le(0),
				...u32le(54),
				...u32le(40),
				...u32le(width),
				// Negative: rows stored top down.
				...u32le(-height >>> 0),
				...u16le(1),
				...u16le(24)
			]);
		case 'webp-lossless': {
			const bits = ((width - 1) & 0x3fff) | (((height - 1) & 0x3fff) << 14);
			return Uint8Array.from([
				...ascii('RIFF'),
				...u32le(0),
				...ascii('WEBPVP8L'),
				...u32le(5),
				0x2f,
				...u32le(bits >>> 0)
			]);
		}
		case 'webp-extended':
			return Uint8Array.from([
				...ascii('RIFF'),
				...u32le(0),
				...ascii('WEBPVP8X'),
				...u32le(10),
				...u32le(0),
				...u24le(width - 1),
				...u24le(height - 1)
			]);
		case 'jpeg':
			return Uint8Array.from([
				...[0xff, 0xd8],
				// An APP0 segment before the frame header, as most cameras write.
				...[0xff, 0xe0, ...u16be(16), ...ascii('JFIF'), 0, 1, 1, 0, 0, 1, 0, 1, 0, 0],
				...[0xff, 0xc0, ...u16be(17), 8, ...u16be(height), ...u16be(width), 3]
			]);
	}
}
