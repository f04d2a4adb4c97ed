/**
 * Packs made to hurt: each is refused with its message or cleaned on import, and in every case
 * nothing is written anywhere but the project's `assets/` folder (the whole data folder is listed
 * before and after).
 */
import { createHash } from 'node:crypto';
import { readdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { storyStore } from '$model';
import { installFakeShell, type FakeShell } from '$shell/fake-shell';
import { DesktopStorageBackend } from '$storage/desktop-backend';
import { createProjectStorage } from '$storage/project-storage';
import { isVisiblePackEntry, listPackEntries } from './pack-entries';
import { addAllPackAssets, setPackImportStorage } from './pack-import';
import type { PackReadLimits } from './pack-limits';
import { parseAssetPack } from './pack-reader';
import { handZip, manifestText, zerosDeflated, type HandEntry } from './testing/hand-zip';
import { openStory } from './testing/pack-fixtures';

const folder = 'qm_0a1b2c3d_hostile';
const hero = 'hero picture';
const heroImage = { id: 'image-1', name: 'Hero', url: 'images/hero.png' };
const manifest = (assets: Record<string, unknown[]> = { images: [heroImage] }): HandEntry => ({
	name: 'pack.json',
	data: manifestText(assets)
});
const heroFile = (name = 'images/hero.png'): HandEntry => ({ name, data: hero });

let shell: FakeShell;
let assetsDir: string;
const restores: (() => void)[] = [];

beforeEach(async () => {
	shell = await installFakeShell();
	const backend = new DesktopStorageBackend();
	restores.push(setPackImportStorage(createProjectStorage(() => backend)));
	assetsDir = await backend.getAssetsDir(folder);
	openStory();
	vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(async () => {
	while (restores.length) restores.pop()!();
	vi.restoreAllMocks();
	await shell.dispose();
});

/** Every file under the fake shell's root with a hash of its content. */
async function snapshot(): Promise<Map<string, string>> {
	const files = new Map<string, string>();
	for (const entry of await readdir(shell.root, { recursive: true, withFileTypes: true })) {
		if (!entry.isFile()) continue;
		const path = join(entry.parentPath, entry.name);
		files.set(
			path,
			createHash('sha1')
				.update(await readFile(path))
				.digest('hex')
		);
	}
	return files;
}

/** Paths added or changed between two snapshots; a removed path fails the test at once. */
function changes(before: Map<string, string>, after: Map<string, string>): string[] {
	for (const path of before.keys()) expect(after.has(path), `${path} was removed`).toBe(true);
	return [...after].filter(([path, hash]) => before.get(path) !== hash).map(([path]) => path);
}

/** Parses the pack and, when it is read, imports every entry it offers. */
async function importPack(bytes: Uint8Array, limits?: Partial<PackReadLimits>) {
	const pack = await parseAssetPack(new File([bytes as Uint8Array<ArrayBuffer>], 'hostile.qmpack'), {
		limits
	});
	const result = await addAllPackAssets(
		listPackEntries(pack.manifest).filter(isVisiblePackEntry),
		pack,
		folder
	);
	return { pack, result };
}

const project = () => get(storyStore) as unknown as Record<string, Record<string, unknown>[]>;

interface RefusedCase {
	name: string;
	entries: () => HandEntry[];
	limits?: Partial<PackReadLimits>;
	message: string;
}

const refused: RefusedCase[] = [
	{
		name: 'a name climbing out with ".."',
		entries: () => [manifest(), heroFile('../../../outside.png')],
		message: 'Import failed: .qmpack holds an entry with an unsafe name: "../../../outside.png".'
	},
	{
		name: 'a name climbing out inside a folder',
		entries: () => [manifest(), heroFile('images/../../pack.json')],
		message: 'Import failed: .qmpack holds an entry with an unsafe name: "images/../../pack.json".'
	},
	{
		name: 'a name on a drive',
		entries: () => [manifest(), heroFile('C:\\Windows\\hero.png')],
		message: 'Import failed: .qmpack holds an entry with an unsafe name: "C:\\Windows\\hero.png".'
	},
	{
		name: 'a name holding NUL',
		entries: () => [manifest(), heroFile('images/hero.png\u0000.exe')],
		message: 'Import failed: .qmpack holds an entry with an unsafe name: "images/hero.png?.exe".'
	},
	{
		name: 'a name with a part over 255 bytes',
		entries: () => [manifest(), heroFile(`images/${'h'.repeat(252)}.png`)],
		message: `Import failed: .qmpack holds an entry whose name has a part longer than 255 bytes: "images/${'h'.repeat(72)}…".`
	},
	{
		name: 'one name twice',
		entries: () => [manifest(), heroFile(), { name: 'images/hero.png', data: 'other picture' }],
		message: 'Import failed: .qmpack holds two entries named "images/hero.png".'
	},
	{
		name: 'one name twice, once with backslashes',
		entries: () => [manifest(), heroFile(), heroFile('images\\hero.png')],
		message: 'Import failed: .qmpack holds two entries named "images\\hero.png".'
	},
	{
		name: 'one name twice, once through "./"',
		entries: () => [manifest(), heroFile(), heroFile('images/./hero.png')],
		message: 'Import failed: .qmpack holds two entries named "images/./hero.png".'
	},
	{
		name: 'a safe name in the directory over an unsafe one in the entry',
		entries: () => [manifest(), { ...heroFile(), localName: '../../outside.png' }],
		message: 'Import failed: .qmpack entry "images/hero.png" carries another name in its own header.'
	},
	{
		name: 'pack.json named only in the entry, not in the directory',
		entries: () => [{ ...manifest(), name: 'readme.json', localName: 'pack.json' }, heroFile()],
		message: 'Import failed: .qmpack does not contain pack.json.'
	},
	{
		name: 'pack.json in the directory over another name in the entry',
		entries: () => [{ ...manifest(), localName: 'readme.json' }, heroFile()],
		message: 'Import failed: .qmpack entry "pack.json" carries another name in its own header.'
	},
	{
		name: 'a pack.json larger than allowed',
		entries: () => [manifest(), heroFile()],
		limits: { maxManifestBytes: 100 },
		message: `Import failed: pack.json is ${manifestText({ images: [heroImage] }).length} bytes, more than the 100 bytes allowed.`
	},
	{
		name: 'a long description, deflated, past the size allowed for pack.json',
		entries: () => [
			{ name: 'pack.json', data: manifestText({}, { description: 'x'.repeat(4096) }), deflate: true }
		],
		limits: { maxManifestBytes: 4096 },
		message: `Import failed: pack.json is 4.2 KiB, more than the 4 KiB allowed.`
	},
	{
		name: 'more records than allowed',
		entries: () => [
			manifest({ images: [heroImage, { ...heroImage, id: 'image-2' }], audio: [{ id: 'audio-1' }] }),
			heroFile()
		],
		limits: { maxRecords: 2 },
		message: 'Import failed: pack.json holds 3 records, more than the 2 allowed.'
	},
	{
		name: 'a folder pack whose file meets one outside the folder',
		entries: () => [
			{ ...manifest(), name: 'My Pack/pack.json' },
			heroFile('My Pack/images/hero.png'),
			heroFile()
		],
		message: 'Import failed: .qmpack holds two entries named "images/hero.png".'
	},
	{
		name: 'a link',
		entries: () => [manifest(), { name: 'images/hero.png', data: '/etc/passwd', symlink: true }],
		message: 'Import failed: .qmpack holds a link: "images/hero.png".'
	},
	{
		name: 'a deflate bomb declaring 10 GB',
		entries: () => [
			manifest(),
			{
				name: 'images/hero.png',
				deflated: zerosDeflated(4 * 1024 * 1024),
				declaredUncompressed: 10e9,
				zip64: true
			}
		],
		message: 'Import failed: .qmpack would unpack to 9.3 GiB, more than the 1 GiB allowed.'
	},
	{
		name: 'entries declaring more than the limit set',
		entries: () => [manifest(), heroFile()],
		limits: { maxUncompressedBytes: 100 },
		message: `Import failed: .qmpack would unpack to ${manifestText({ images: [heroImage] }).length + hero.length} bytes, more than the 100 bytes allowed.`
	},
	{
		name: 'an entry compressed 1000:1 when a ratio is set',
		entries: () => [
			manifest(),
			{ name: 'images/hero.png', data: new Uint8Array(1024 * 1024), deflate: true }
		],
		limits: { maxCompressionRatio: 100 },
		message:
			'Import failed: .qmpack entry "images/hero.png" is compressed more than 100:1 and was not unpacked.'
	},
	{
		name: 'an entry that unpacks past what it declares',
		entries: () => [
			manifest(),
			{ name: 'images/hero.png', deflated: zerosDeflated(8 * 1024 * 1024), declaredUncompressed: 60_000 }
		],
		message: 'Import failed: .qmpack entry "images/hero.png" unpacks to more than the archive declares.'
	},
	{
		name: 'more entries than allowed',
		entries: () => [manifest(), heroFile(), heroFile('a.png'), heroFile('b.png')],
		limits: { maxEntries: 3 },
		message: 'Import failed: .qmpack holds 4 entries, more than the 3 allowed.'
	}
];

describe('hostile packs', () => {
	it.each(refused)('refuses $name, before writing anything', async ({ entries, limits, message }) => {
		const before = await snapshot();
		await expect(importPack(handZip(entries()), limits)).rejects.toThrow(message);
		expect(changes(before, await snapshot())).toEqual([]);
		expect(project().images).toEqual([]);
	});

	it('refuses bytes that are not a ZIP archive', async () => {
		const before = await snapshot();
		await expect(importPack(new TextEncoder().encode('PK not really'))).rejects.toThrow(
			'Import failed: the file is not a ZIP archive.'
		);
		expect(changes(before, await snapshot())).toEqual([]);
	});

	it.each([
		['an absolute name', '/images/hero.png'],
		['a name with backslashes', 'images\\hero.png'],
		['a name with a leading backslash', '\\images\\hero.png']
	])('reads %s as a pack path and imports its file into assets/', async (_case, name) => {
		const before = await snapshot();
		const { result } = await importPack(handZip([manifest(), heroFile(name)]));
		expect(result).toEqual({ added: 1, errors: [] });
		const [image] = project().images;
		const written = changes(before, await snapshot());
		expect(written).toEqual([join(assetsDir, image.url as string)]);
		expect(await readFile(written[0], 'utf8')).toBe(hero);
	});

	it('blanks every reference that names no file of the pack, and imports the rest', async () => {
		const before = await snapshot();
		const { pack, result } = await importPack(
			handZip([
				manifest({
					images: [
						{ id: 'image-1', name: 'Remote', url: 'https://example.com/tracker.png' },
						{ id: 'image-2', name: 'Local file', url: 'file:///etc/passwd' },
						{ id: 'image-3', name: 'Inline', url: 'data:image/png;base64,iVBORw0KGgo=' }
					],
					audio: [{ id: 'audio-1', name: 'Absolute', key: '/etc/passwd' }],
					tilesets: [{ id: 'tileset-1', name: 'Out', src: '../../story.json', tileSize: 16 }],
					autotiles: [
						{
							id: 'autotile-1',
							name: 'Drive',
							terrainSrc: 'C:\\Windows\\x.png',
							autoTilesetSrc: 'images/hero.png'
						}
					],
					mapObjects: [{ id: 'map-object-1', name: 'Script', src: 'javascript:alert(1)', type: 'static' }],
					npcs: [
						{
							id: 'npc-1',
							name: 'Remote face',
							portraits: [{ id: 'p', name: 'Face', sourceType: 'static', src: '//example.com/face.png' }]
						}
					]
				}),
				heroFile()
			])
		);
		expect(result).toEqual({ added: 8, errors: [] });
		expect(pack.warnings).toHaveLength(8);
		const p = project();
		expect(p.images.map((image) => image.url)).toEqual(['', '', 'data:image/png;base64,iVBORw0KGgo=']);
		expect(p.audio[0].key).toBe('');
		expect(p.terrainTilesets[0].src).toBe('');
		expect(p.terrains[0].terrainSrc).toBe('');
		expect(p.terrains[0].autoTilesetSrc).toMatch(/^autotile-[a-z0-9]+-hero\.png$/);
		expect(p.mapObjects[0].src).toBe('');
		expect(p.characters[0].portraits).toEqual([
			{ id: 'p', name: 'Face', sourceType: 'static', assetId: null }
		]);
		const text = JSON.stringify(get(storyStore));
		for (const outside of ['example.com', 'file:', '/etc/', '..', 'C:', 'javascript:'])
			expect(text).not.toContain(outside);
		expect(changes(before, await snapshot())).toEqual([
			join(assetsDir, p.terrains[0].autoTilesetSrc as string)
		]);
	});

	it('skips records of the wrong type with warnings and imports the others', async () => {
		const before = await snapshot();
		const { pack, result } = await importPack(
			handZip([
				manifest({
					images: [
						42,
						null,
						{ id: 7, url: 'images/hero.png' },
						{ id: 'image-2', name: ['x'] },
						{ id: 'image-3', url: 99 }
					],
					animations: ['walk'],
					npcs: [
						{
							id: 'npc-1',
							name: 'Odd',
							portraits: 'face.png',
							animations: [1, 'animation-9'],
							animationSet: 'down'
						},
						{ id: 'npc-2', name: 'Odder', dialogueSoundProfiles: [{ audioIds: 'audio-1' }, 3] }
					]
				}),
				heroFile()
			])
		);
		expect(pack.warnings).toEqual([
			'Skipped images record 1: it is not an object.',
			'Skipped images record 2: it is not an object.',
			'Skipped images record 3: its id is not text.',
			'Skipped images "image-2": its name is not text.',
			'images "image-3": left out "url", which is not a string.',
			'Skipped animations record 1: it is not an object.',
			'npcs "npc-1": left out 1 entries of "animations" that are not text.',
			'npcs "npc-1": left out "animationSet", which is not a map of strings.',
			'npcs "npc-1": left out "portraits", which is not a list of records.',
			'npcs "npc-2": left out 1 entries of "dialogueSoundProfiles" that are not records.',
			'npcs "npc-2" dialogueSoundProfiles 1: left out "audioIds", which is not a list of strings.'
		]);
		expect(result).toEqual({ added: 3, errors: [] });
		const p = project();
		expect(p.images.map((image) => [image.id, image.url])).toEqual([['image-3', undefined]]);
		expect(p.characters.map((npc) => [npc.id, npc.animations, npc.portraits])).toEqual([
			['npc-1', ['animation-9'], undefined],
			['npc-2', undefined, undefined]
		]);
		expect(changes(before, await snapshot())).toEqual([]);
	});
});
