import JSZip from 'jszip';
import { describe, expect, it } from 'vitest';
import { crc32, dosDateTime, readStoredZip, writeStoredZip, ZipTooLargeError } from './stored-zip';

const bytesOf = async (blob: Blob) => new Uint8Array(await blob.arrayBuffer());
const text = (value: string) => new TextEncoder().encode(value);

/** The CRC-32 one byte at a time, straight from its definition. */
function slowCrc(data: Uint8Array): number {
	let c = 0xffffffff;
	for (const byte of data) {
		c ^= byte;
		for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
	}
	return (c ^ 0xffffffff) >>> 0;
}

describe('crc32', () => {
	it('gives the check value and agrees with the bit-by-bit definition at every length', () => {
		expect(crc32(text('123456789'))).toBe(0xcbf43926);
		expect(crc32(new Uint8Array())).toBe(0);
		const data = Uint8Array.from({ length: 70 }, (_, i) => (i * 151 + 7) & 0xff);
		for (let length = 0; length <= data.length; length++)
			expect(crc32(data.subarray(0, length))).toBe(slowCrc(data.subarray(0, length)));
	});
});

describe('writeStoredZip', () => {
	const when = new Date(2025, 5, 30, 13, 45, 58);
	const entries = [
		{ name: 'index.html', data: text('<!doctype html>') },
		{ name: '_app/immutable/a.js', data: Uint8Array.from({ length: 5000 }, (_, i) => i & 0xff) },
		{ name: 'game-assets/asset-1-%C3%A9t%C3%A9-%231.png', data: new Uint8Array([137, 80]) },
		{ name: 'game-assets/été #1.png', data: new Uint8Array() },
		{ name: 'game.dat', data: text('bson') }
	];

	it('writes stored entries that an archive library reads back, checksums checked', async () => {
		const zip = await JSZip.loadAsync(await bytesOf(writeStoredZip(entries, when)), { checkCRC32: true });
		expect(Object.keys(zip.files)).toEqual(entries.map((entry) => entry.name));
		for (const entry of entries) {
			const read = zip.file(entry.name)!;
			expect(await read.async('uint8array')).toEqual(entry.data);
			expect(read.unixPermissions).toBe(0o100644);
		}
	});

	it('reads back its own archive: names, bytes, checksums and time stamps', async () => {
		const archive = await bytesOf(writeStoredZip(entries, when));
		const read = readStoredZip(archive)!;
		const { dosTime, dosDate } = dosDateTime(when);
		expect(
			read.map((entry) => [entry.name, [...entry.data], entry.crc32, entry.dosTime, entry.dosDate])
		).toEqual(entries.map((entry) => [entry.name, [...entry.data], crc32(entry.data), dosTime, dosDate]));
		// Written again as read, the archive is the same bytes.
		expect(await bytesOf(writeStoredZip(read, new Date(2000, 0, 1)))).toEqual(archive);
	});

	it('refuses more entries than the format holds', () => {
		const many = Array.from({ length: 0x10000 }, (_, i) => ({ name: `f${i}`, data: new Uint8Array() }));
		expect(() => writeStoredZip(many)).toThrow(ZipTooLargeError);
	});
});

describe('readStoredZip', () => {
	it('leaves out folder entries and reads an archive with a comment', async () => {
		const zip = new JSZip();
		zip.folder('_app');
		zip.file('_app/env.js', 'export const env = {}');
		const bytes = await zip.generateAsync({ type: 'uint8array', comment: 'made for a test' });
		expect(readStoredZip(bytes)!.map((entry) => entry.name)).toEqual(['_app/env.js']);
	});

	it.each([
		[
			'a compressed archive',
			async () => {
				const zip = new JSZip();
				zip.file('a.txt', 'a'.repeat(1000));
				return zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' });
			}
		],
		['bytes that are no archive', async () => text('not a zip at all, but long enough to look at')],
		[
			'an archive cut short',
			async () => (await bytesOf(writeStoredZip([{ name: 'a', data: text('abc') }]))).subarray(0, 40)
		],
		['an empty file', async () => new Uint8Array()]
	])('declines %s', async (_case, make) => {
		expect(readStoredZip(await make())).toBeNull();
	});
});
