import JSZip from 'jszip';
import { describe, expect, it } from 'vitest';
import { parseAssetPack } from './pack-reader';
import { exportAssetPack, setMakerWorkspaceReader, readSourceBytes } from './pack-writer';
import { readZipDirectory } from './zip-directory';
import type { MakerProjectContent } from './pack-format';

const bytes = (text: string) => new TextEncoder().encode(text);

/** The maker's workspace: references to bytes. */
const workspace = new Map<string, Uint8Array>([
	['asset/k2j8x0qa-hero.png', bytes('hero picture')],
	['anim/walk cycle.png', bytes('walk strip')],
	['asset/beep.wav', bytes('beep')],
	['asset/water.png', bytes('water source')],
	['mapobj/tree.png', bytes('tree strip')],
	['asset/face.png', bytes('first face')],
	['other/face.png', bytes('second face')]
]);
const readWorkspace = async (reference: string) => workspace.get(reference) ?? null;

function makerProject(): MakerProjectContent {
	return {
		meta: { name: 'Forest', description: '', author: 'Ann', license: 'CC0' },
		assets: {
			images: [{ id: 'image-0a1b2c3d', name: 'Hero', url: 'asset/k2j8x0qa-hero.png' }],
			animations: [
				{
					id: 'animation-11111111',
					name: 'Walk',
					url: 'anim/walk cycle.png',
					frameWidth: 16,
					frameHeight: 16,
					frameRate: 4,
					margin: 0,
					spacing: 0
				}
			],
			audio: [{ id: 'audio-22222222', name: 'Beep', key: 'asset/beep.wav' }],
			tilesets: [{ id: 'tileset-33333333', name: 'Grass', tileSize: 16, src: 'asset/gone.png' }],
			autotiles: [
				{
					id: 'autotile-44444444',
					name: 'Water',
					tileSize: 16,
					terrainSrc: 'asset/water.png',
					autoTilesetSrc: 'data:image/png;base64,iVBORw0KGgo=',
					terrainMode: 'wang'
				}
			],
			mapObjects: [
				{
					id: 'map-object-55555555',
					name: 'Tree',
					src: 'mapobj/tree.png',
					type: 'static',
					collisionBox: null
				}
			],
			npcs: [
				{
					id: 'npc-66666666',
					name: 'Ann',
					key: 'ann',
					description: '',
					portraits: [
						{
							id: 'p1',
							name: 'Happy',
							key: 'happy',
							sourceType: 'static',
							assetId: null,
							src: 'asset/face.png'
						},
						{ id: 'p2', name: 'Sad', key: 'sad', sourceType: 'static', assetId: null, src: 'other/face.png' }
					]
				}
			]
		}
	};
}

describe('writing and reading a pack', () => {
	it('writes stored entries, a folder entry per level and pack.json last, and reads them back', async () => {
		const { blob, warnings } = await exportAssetPack(makerProject(), { readFile: readWorkspace });
		expect(warnings).toEqual(['Skipped missing file: asset/gone.png']);
		expect(blob.type).toBe('application/x-qmpack');

		const directory = await readZipDirectory(blob, 100);
		expect(directory.entries.map((entry) => entry.name)).toEqual([
			'images/',
			'images/image-0a1b2c3d-k2j8x0qa-hero.png',
			'animations/',
			'animations/animation-11111111-walk-cycle.png',
			'audio/',
			'audio/audio-22222222-beep.wav',
			'autotiles/',
			'autotiles/source/',
			'autotiles/source/autotile-44444444-water.png',
			'autotiles/generated/',
			'autotiles/generated/autotile-44444444-embedded.png',
			'map-objects/',
			'map-objects/map-object-55555555-tree.png',
			'npcs/',
			'npcs/portraits/',
			'npcs/portraits/npc-66666666-face.png',
			'npcs/portraits/npc-66666666-face-2.png',
			'pack.json'
		]);
		for (const entry of directory.entries) {
			expect(entry.method).toBe(0);
			expect(entry.compressedSize).toBe(entry.uncompressedSize);
		}

		const zip = await JSZip.loadAsync(await blob.arrayBuffer());
		const manifestText = await zip.file('pack.json')!.async('string');
		const written = JSON.parse(manifestText);
		expect(manifestText).toBe(JSON.stringify(written, null, 2));
		expect(Object.keys(written)).toEqual(['formatVersion', 'name', 'author', 'license', 'assets']);
		expect(Object.keys(written.assets)).toEqual([
			'images',
			'animations',
			'audio',
			'tilesets',
			'autotiles',
			'mapObjects',
			'npcs'
		]);

		const pack = await parseAssetPack(blob);
		const { assets } = pack.manifest;
		expect(assets.images[0].url).toBe('images/image-0a1b2c3d-k2j8x0qa-hero.png');
		expect(assets.audio[0].key).toBe('audio/audio-22222222-beep.wav');
		expect(assets.autotiles[0]).toMatchObject({
			terrainSrc: 'autotiles/source/autotile-44444444-water.png',
			autoTilesetSrc: 'autotiles/generated/autotile-44444444-embedded.png'
		});
		expect(assets.npcs[0].portraits!.map((portrait) => (portrait as { src?: string }).src)).toEqual([
			'npcs/portraits/npc-66666666-face.png',
			'npcs/portraits/npc-66666666-face-2.png'
		]);
		// A file that could not be read keeps its record's old reference, and the reader says so.
		expect(assets.tilesets[0].src).toBe('asset/gone.png');
		expect(pack.warnings).toEqual(['tilesets "tileset-33333333": the pack lacks its file asset/gone.png.']);

		const text = (path: string) => new TextDecoder().decode(pack.files.get(path));
		expect(text('animations/animation-11111111-walk-cycle.png')).toBe('walk strip');
		expect(text('npcs/portraits/npc-66666666-face-2.png')).toBe('second face');
		expect([...pack.files.get('autotiles/generated/autotile-44444444-embedded.png')!]).toEqual([
			0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a
		]);
		expect([...pack.files.keys()]).not.toContain('pack.json');
		expect(pack.blobUrls.size).toBe(0);
	});

	it('leaves out every empty optional text and writes a pack of nothing', async () => {
		const { blob, warnings } = await exportAssetPack({
			meta: { name: '', description: '', author: '' },
			assets: {}
		});
		expect(warnings).toEqual([]);
		const zip = await JSZip.loadAsync(await blob.arrayBuffer());
		expect(Object.keys(zip.files)).toEqual(['pack.json']);
		expect(JSON.parse(await zip.file('pack.json')!.async('string'))).toEqual({
			formatVersion: 2,
			name: '',
			assets: { images: [], animations: [], audio: [], tilesets: [], autotiles: [], mapObjects: [], npcs: [] }
		});
	});

	it("reads the maker's workspace through the reader plugged in, and data URLs by themselves", async () => {
		expect(await readSourceBytes('asset/beep.wav')).toBeNull();
		const restore = setMakerWorkspaceReader(readWorkspace);
		try {
			expect(new TextDecoder().decode((await readSourceBytes('asset/beep.wav'))!)).toBe('beep');
			expect(new TextDecoder().decode((await readSourceBytes('data:,hi'))!)).toBe('hi');
			expect(await readSourceBytes('  ')).toBeNull();
			expect(await readSourceBytes('asset/none.png')).toBeNull();
		} finally {
			restore();
		}
	});
});

describe('packs with long and non-Latin names', () => {
	const japanese = 'ゆうしゃのたびだちのえまきものがたりのはじまりのまちのひろば';
	const cases: [label: string, reference: string][] = [
		['a 240-letter Latin name', `asset/k2j8x0qa-${'Hero'.repeat(60)}.png`],
		[
			'26 Japanese letters, percent-encoded',
			`asset/k2j8x0qa-${encodeURIComponent(japanese.slice(0, 26))}.png`
		],
		['a percent-heavy name of 255 bytes', `asset/${'%25'.repeat(84)}.png`],
		['a name of 255 bytes without extension', `asset/${'n'.repeat(255)}`],
		['the same long name again', `other/k2j8x0qa-${'Hero'.repeat(60)}.png`]
	];

	it('writes every name part within 255 bytes and reads each file back byte for byte', async () => {
		const sources = new Map(
			cases.map(([, reference], index) => [
				reference,
				Uint8Array.from({ length: 300 }, (_, i) => (i * 7 + index) % 256)
			])
		);
		const { blob, warnings } = await exportAssetPack(
			{
				meta: { name: 'Long names' },
				assets: {
					images: cases.map(([name, url], index) => ({ id: `image-${index}0a1b2c3`, name, url })),
					mapObjects: [
						{ id: `map-object-${'7'.repeat(100)}`, name: 'Long id', src: cases[0][1], type: 'static' }
					]
				}
			},
			{ readFile: async (reference) => sources.get(reference) ?? null }
		);
		expect(warnings).toEqual([]);

		const names = (await readZipDirectory(blob, 100)).entries.map((entry) => entry.name);
		for (const name of names)
			for (const part of name.split('/'))
				expect(new TextEncoder().encode(part).length).toBeLessThanOrEqual(255);
		expect(new Set(names).size).toBe(names.length);

		const pack = await parseAssetPack(new File([blob], 'long names.qmpack'));
		expect(pack.warnings).toEqual([]);
		const read = pack.manifest.assets.images.map((image) => pack.files.get(image.url)!);
		expect(read.map((bytes) => [...bytes])).toEqual(
			cases.map(([, reference]) => [...sources.get(reference)!])
		);
		expect(pack.manifest.assets.images.map((image) => image.url.endsWith('.png'))).toEqual([
			true,
			true,
			true,
			false,
			true
		]);
		const object = pack.manifest.assets.mapObjects[0];
		expect([...pack.files.get(object.src)!]).toEqual([...sources.get(cases[0][1])!]);
	});
});

describe('finding the manifest', () => {
	const manifest = (name: string, assets: Record<string, unknown[]> = {}) =>
		JSON.stringify({
			formatVersion: 2,
			name,
			assets: {
				images: [],
				animations: [],
				audio: [],
				tilesets: [],
				autotiles: [],
				mapObjects: [],
				npcs: [],
				...assets
			}
		});
	async function packOf(files: [string, string][]): Promise<Blob> {
		const zip = new JSZip();
		for (const [name, content] of files) zip.file(name, content);
		return zip.generateAsync({ type: 'blob' });
	}

	it('reads a pack inside a folder like one at the root, the folder stripped from every path', async () => {
		const assets = {
			images: [
				{ id: 'image-1', url: 'images/image-1-hero.png' },
				{ id: 'image-2', url: 'extras/readme.txt' }
			],
			audio: [{ id: 'audio-1', key: 'audio/a.wav' }]
		};
		const pack = await parseAssetPack(
			await packOf([
				['My Pack/images/image-1-hero.png', 'hero'],
				['My Pack/pack.json', manifest('Nested', assets)],
				['My Pack/audio/a.wav', 'beep'],
				['extras/readme.txt', 'read me']
			])
		);
		expect(pack.manifest.name).toBe('Nested');
		expect([...pack.files.keys()].sort()).toEqual([
			'audio/a.wav',
			'extras/readme.txt',
			'images/image-1-hero.png'
		]);
		expect(new TextDecoder().decode(pack.files.get('audio/a.wav'))).toBe('beep');
	});

	it('reads only the files its records name', async () => {
		const pack = await parseAssetPack(
			await packOf([
				['pack.json', manifest('Some', { images: [{ id: 'image-1', url: 'images/hero.png' }] })],
				['images/hero.png', 'hero'],
				['images/unused.png', 'never read'],
				['notes/readme.txt', 'never read']
			])
		);
		expect([...pack.files.keys()]).toEqual(['images/hero.png']);
	});

	it.each([
		['a root manifest over a nested one before it', ['Nested/pack.json', 'pack.json'], 'pack.json'],
		['the first of two nested manifests', ['B/pack.json', 'A/pack.json'], 'B/pack.json'],
		['a root manifest written with a backslash folder', ['x\\pack.json', '/pack.json'], '/pack.json']
	])('takes %s', async (_case, names, chosen) => {
		const pack = await parseAssetPack(await packOf(names.map((name) => [name, manifest(name)])));
		expect(pack.manifest.name).toBe(chosen);
	});

	it.each([
		['a file of another kind', new File(['x'], 'forest.zip'), 'Import failed: select a .qmpack file.'],
		[
			'an archive without pack.json',
			new File([], 'forest.qmpack'),
			'Import failed: the file is not a ZIP archive.'
		],
		['a folder named pack.json', 'folder', 'Import failed: .qmpack does not contain pack.json.'],
		['a manifest that is not JSON', 'bad json', /JSON/]
	])('refuses %s', async (_case, input, message) => {
		let file: Blob;
		if (input === 'folder') {
			const zip = new JSZip();
			zip.folder('pack.json')!.file('readme.txt', 'x');
			file = await zip.generateAsync({ type: 'blob' });
		} else if (input === 'bad json') {
			file = await packOf([['pack.json', '{ formatVersion: 2']]);
		} else {
			file = input as Blob;
		}
		await expect(parseAssetPack(file)).rejects.toThrow(message);
	});

	it('accepts the extension in any case and a nameless blob', async () => {
		const blob = await packOf([['pack.json', manifest('Any')]]);
		expect((await parseAssetPack(new File([blob], 'FOREST.QMPACK'))).manifest.name).toBe('Any');
		expect((await parseAssetPack(blob)).manifest.name).toBe('Any');
	});
});
