/**
 * Reading packs made by other tools and packs that hold more than their records use: deflated
 * media of ordinary kinds import, entries no record names are never inflated (JSZip inflates the
 * others), an entry JSZip would know by another name than the directory's is refused, and a picture
 * too large for the game is left out with its size named when a record using it is imported.
 */
import JSZip from 'jszip';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { storyStore } from '$model';
import { pictureHeader } from '$assets/registry/testing/picture-headers';
import { isVisiblePackEntry, listPackEntries } from './pack-entries';
import { addAllPackAssets } from './pack-import';
import { parseAssetPack } from './pack-reader';
import { handZip, manifestText, type HandEntry } from './testing/hand-zip';
import { memoryAssets, openStory } from './testing/pack-fixtures';
import { flatBmp, pythonZip, silentWav } from './testing/python-zip';
import { readZipDirectory } from './zip-directory';

const folder = 'qm_0a1b2c3d_reader';
const restores: (() => void)[] = [];
afterEach(() => {
	while (restores.length) restores.pop()!();
	vi.restoreAllMocks();
});

async function importAll(bytes: Uint8Array) {
	openStory();
	const assets = memoryAssets();
	restores.push(assets.restore);
	const pack = await parseAssetPack(new File([bytes as Uint8Array<ArrayBuffer>], 'pack.qmpack'));
	const result = await addAllPackAssets(
		listPackEntries(pack.manifest).filter(isVisiblePackEntry),
		pack,
		folder
	);
	return { pack, result, files: assets.files };
}

const project = () => get(storyStore) as unknown as Record<string, Record<string, string>[]>;

describe('packs made with Python zipfile', () => {
	it('imports a deflated pack holding a 1 MiB silent WAV and a flat BMP', async () => {
		const wav = silentWav(1024 * 1024);
		const bmp = flatBmp(512, 512, [40, 160, 90]);
		const bytes = pythonZip([
			{
				name: 'pack.json',
				data: manifestText({
					audio: [{ id: 'audio-1', name: 'Silence', key: 'audio/silence.wav' }],
					images: [{ id: 'image-1', name: 'Meadow', url: 'images/meadow.bmp' }]
				})
			},
			{ name: 'audio/silence.wav', data: wav },
			{ name: 'images/meadow.bmp', data: bmp }
		]);
		// Both compress far past 100:1, as such media do.
		const directory = await readZipDirectory(new Blob([bytes as Uint8Array<ArrayBuffer>]), 10);
		for (const entry of directory.entries.slice(1))
			expect(entry.uncompressedSize / entry.compressedSize).toBeGreaterThan(100);

		const { result, files } = await importAll(bytes);
		expect(result).toEqual({ added: 2, errors: [] });
		const p = project();
		expect(Buffer.from(files.get(p.audio[0].key)!).equals(wav)).toBe(true);
		expect(Buffer.from(files.get(p.images[0].url)!).equals(bmp)).toBe(true);
	});
});

describe('entries no record names', () => {
	const manifest: HandEntry = {
		name: 'pack.json',
		data: manifestText({ images: [{ id: 'image-1', name: 'Hero', url: 'images/hero.png' }] })
	};
	const damaged: HandEntry = {
		name: 'extras/damaged.bin',
		deflated: Uint8Array.from([0xff, 0xff, 0xff, 0xff]),
		declaredUncompressed: 100
	};
	const renamed: HandEntry = { name: 'extras/renamed.bin', localName: 'extras/other.bin', data: 'x' };

	it('are never read: a damaged one and one whose header names another file do not stop the pack', async () => {
		const { pack, result } = await importAll(
			handZip([manifest, damaged, renamed, { name: 'images/hero.png', data: 'hero picture' }])
		);
		expect([...pack.files.keys()]).toEqual(['images/hero.png']);
		expect(result).toEqual({ added: 1, errors: [] });
	});

	it.each([
		[
			'damaged',
			{ ...damaged, name: 'images/hero.png' },
			'Import failed: .qmpack entry "images/hero.png" is damaged.'
		],
		[
			'renamed in its header',
			{ ...renamed, name: 'images/hero.png' },
			'Import failed: .qmpack entry "images/hero.png" carries another name in its own header.'
		]
	])('refuse the pack once a record names it (%s)', async (_case, entry, message) => {
		await expect(importAll(handZip([manifest, entry]))).rejects.toThrow(message);
	});
});

describe('names decided by the central directory', () => {
	const pack = (url: string) =>
		handZip([
			{ name: 'pack.json', data: manifestText({ images: [{ id: 'image-1', name: 'Hero', url }] }) },
			{ name: 'images/a.png', data: 'picture a' },
			{ name: 'images/b.png', data: 'picture a', sharesDataOf: 1 }
		]);

	it('reads two directory names over one entry as two files, not as one name twice', async () => {
		const { pack: read, result } = await importAll(pack('images/a.png'));
		expect(result).toEqual({ added: 1, errors: [] });
		expect(new TextDecoder().decode(read.files.get('images/a.png'))).toBe('picture a');
	});

	it('refuses the one whose entry header carries the other name once a record names it', async () => {
		await expect(importAll(pack('images/b.png'))).rejects.toThrow(
			'Import failed: .qmpack entry "images/b.png" carries another name in its own header.'
		);
	});
});

describe('entries inflated by JSZip', () => {
	const manifest: HandEntry = {
		name: 'pack.json',
		data: manifestText({ images: [{ id: 'image-1', name: 'Hero', url: 'images/hero.png' }] })
	};
	const hero: HandEntry = { name: 'images/hero.png', data: 'hero picture', deflate: true };

	it('hands the archive to JSZip and inflates through it only pack.json and the files records name', async () => {
		const inflated: string[] = [];
		const load = JSZip.loadAsync.bind(JSZip);
		vi.spyOn(JSZip, 'loadAsync').mockImplementation(async (...args) => {
			const zip = await load(...args);
			for (const file of Object.values(zip.files)) {
				const stream = file as unknown as { internalStream(type: string): unknown };
				const inflate = stream.internalStream.bind(stream);
				stream.internalStream = (type) => {
					inflated.push(file.name);
					return inflate(type);
				};
			}
			return zip;
		});
		const { pack, result } = await importAll(
			handZip([manifest, hero, { name: 'extras/unused.bin', data: 'x'.repeat(1000), deflate: true }])
		);
		expect(JSZip.loadAsync).toHaveBeenCalledTimes(1);
		expect(inflated).toEqual(['pack.json', 'images/hero.png']);
		expect(new TextDecoder().decode(pack.files.get('images/hero.png'))).toBe('hero picture');
		expect(result).toEqual({ added: 1, errors: [] });
	});

	it.each([
		['an encrypted entry', [{ ...hero, flags: 0x0801 }], 'images/hero.png" is encrypted.'],
		[
			'an entry compressed by another method',
			[{ ...hero, method: 12 }],
			'images/hero.png" is compressed in a way that cannot be read.'
		],
		[
			// JSZip would file it under that name, over the entry the directory calls so.
			'an entry whose unicode-path field names another entry',
			[hero, { name: 'extras/other.bin', data: 'other picture', flags: 0, unicodePath: 'images/hero.png' }],
			'extras/other.bin" carries another name in its own header.'
		],
		[
			// A folder by its name in the directory, a file to JSZip.
			'a folder entry whose header names a file',
			[hero, { name: 'images/', localName: 'images/hero.png', data: 'other picture' }],
			'images/" carries another name in its own header.'
		]
	])('refuses %s with one line', async (_case, entries, message) => {
		await expect(importAll(handZip([manifest, ...entries]))).rejects.toThrow(
			`Import failed: .qmpack entry "${message}`
		);
	});
});

describe('pictures too large for the game', () => {
	it('are left out with a warning, and importing their record says their size', async () => {
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		const { pack, result, files } = await importAll(
			handZip([
				{
					name: 'pack.json',
					data: manifestText({
						images: [
							{ id: 'image-1', name: 'Small', url: 'images/small.png' },
							{ id: 'image-2', name: 'Huge', url: 'images/huge.png' }
						],
						tilesets: [{ id: 'tileset-1', name: 'Huge tiles', src: 'images/huge.png', tileSize: 16 }]
					})
				},
				{ name: 'images/small.png', data: pictureHeader('png', 64, 64) },
				{ name: 'images/huge.png', data: pictureHeader('png', 40000, 40000), deflate: true }
			])
		);
		const message =
			'Picture images/huge.png is 40000 × 40000 pixels; the game can draw pictures up to 8192 × 8192.';
		expect(pack.warnings).toEqual([`images "image-2": ${message} It is left out.`]);
		expect([...pack.files.keys()]).toEqual(['images/small.png']);
		expect(result).toEqual({
			added: 1,
			errors: [`[images:image-2] Huge: ${message}`, `[tilesets:tileset-1] Huge tiles: ${message}`]
		});
		expect(project().images.map((image) => image.name)).toEqual(['Small']);
		expect(files.size).toBe(1);
	});
});
