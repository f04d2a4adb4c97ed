import JSZip from 'jszip';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { maxStoryDataDepth } from '$model/limits';
import { exportAssetPack } from '../pack-writer';
import { parseAssetPack } from '../pack-reader';
import { isVisiblePackEntry, listPackEntries } from '../pack-entries';
import { importPackIntoWorkspace } from './import-project';
import { MakerProjectState } from './project/maker-project.svelte';
import { MemoryFileSystem } from './testing/memory-files';
import { readMakerWorkspaceAsset, setMakerWorkspaceFileSystem } from './workspace/maker-workspace';

const emptyAssets = {
	images: [],
	animations: [],
	audio: [],
	tilesets: [],
	autotiles: [],
	mapObjects: [],
	npcs: []
};

async function packFile(entries: Record<string, string>, name = 'forest.qmpack'): Promise<File> {
	const zip = new JSZip();
	for (const [path, text] of Object.entries(entries)) zip.file(path, text);
	return new File([await zip.generateAsync({ type: 'arraybuffer' })], name);
}

const forest = {
	formatVersion: 2,
	name: 'Forest',
	license: 'CC0',
	assets: {
		...emptyAssets,
		images: [{ id: 'image-1', name: 'Tree', url: 'images/image-1-tree.png' }],
		audio: [{ id: 'audio-1', name: 'Wind', key: 'audio/audio-1-wind.ogg' }]
	}
};

let files: MemoryFileSystem;
let restore: () => void;
let before: Map<string, Blob>;
beforeEach(async () => {
	files = new MemoryFileSystem();
	restore = setMakerWorkspaceFileSystem(files);
	await files.writeFile('qm-asset-pack-maker/pack.json', new Blob(['{"formatVersion":2,"name":"Old"}']));
	await files.writeFile('qm-asset-pack-maker/assets/asset/old.png', new Blob(['old']));
	before = new Map(files.files);
	vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
	restore();
	vi.restoreAllMocks();
});

/** The same files, each the very content that was there (Blobs compare equal by shape only). */
function expectUntouched() {
	expect([...files.files.keys()]).toEqual([...before.keys()]);
	for (const [path, blob] of before) expect(files.files.get(path)).toBe(blob);
}

describe('importPackIntoWorkspace', () => {
	it('replaces the workspace with the pack (its folder stripped) and answers the manifest', async () => {
		const file = await packFile({
			'Forest/images/image-1-tree.png': 'tree',
			'Forest/audio/audio-1-wind.ogg': 'wind',
			'Forest/pack.json': JSON.stringify(forest)
		});
		const manifest = await importPackIntoWorkspace(file);
		expect([...files.files.keys()].sort()).toEqual([
			'qm-asset-pack-maker/assets/audio/audio-1-wind.ogg',
			'qm-asset-pack-maker/assets/images/image-1-tree.png',
			'qm-asset-pack-maker/pack.json'
		]);
		expect(await files.text('qm-asset-pack-maker/assets/images/image-1-tree.png')).toBe('tree');
		expect(JSON.parse((await files.text('qm-asset-pack-maker/pack.json'))!)).toEqual(forest);

		const state = new MakerProjectState();
		state.applyManifest(manifest);
		expect(state.project.meta).toEqual({ name: 'Forest', description: '', author: '', license: 'CC0' });
		expect(state.getAssetsForCategory('audio').map((entry) => entry.name)).toEqual(['Wind']);
	});

	it.each([
		[
			'a file without the pack extension',
			() => packFile({ 'pack.json': JSON.stringify(forest) }, 'forest.zip'),
			'Import failed: select a .qmpack file.'
		],
		[
			'no manifest',
			() => packFile({ 'images/a.png': 'a' }),
			'Import failed: .qmpack does not contain pack.json.'
		],
		[
			'another format version',
			() => packFile({ 'pack.json': JSON.stringify({ ...forest, formatVersion: 1 }) }),
			'Unsupported pack.json format version: 1. Expected 2.'
		],
		['not a ZIP', async () => new File(['hello'], 'x.qmpack'), /Import failed/]
	])('%s leaves the workspace untouched', async (_case, make, message) => {
		await expect(importPackIntoWorkspace(await make())).rejects.toThrow(message);
		expectUntouched();
	});

	it('a write that fails part way leaves the workspace as it was and no staging behind', async () => {
		const file = await packFile({
			'images/image-1-tree.png': 'tree',
			'audio/audio-1-wind.ogg': 'wind',
			'pack.json': JSON.stringify(forest)
		});
		files.failWrite = (path) => path.endsWith('wind.ogg');
		await expect(importPackIntoWorkspace(file)).rejects.toThrow('disk full');
		expectUntouched();
	});

	it('leaves out a field nested too deep and repairs values out of range, with warnings, before writing', async () => {
		const deep = '['.repeat(maxStoryDataDepth) + ']'.repeat(maxStoryDataDepth);
		const text = JSON.stringify({
			...forest,
			assets: {
				...forest.assets,
				tilesets: [{ id: 'tileset-1', name: 'Grass', src: '', metadata: '@deep@' }],
				autotiles: [{ id: 'autotile-1', name: 'Water', terrainSrc: '', tileSize: -16 }]
			}
		}).replace('"@deep@"', `{"x":${deep}}`);
		const file = await packFile({ 'images/image-1-tree.png': 'tree', 'pack.json': text });
		const warnings: string[] = [];
		const manifest = await importPackIntoWorkspace(file, { warn: (line) => warnings.push(line) });
		expect(warnings).toEqual([
			`tilesets "tileset-1": left out "metadata", which holds data nested more than ${maxStoryDataDepth} levels deep.`,
			'autotiles "autotile-1": The tile size of "Water" -16 was out of range; it is now 4.'
		]);
		const written = JSON.parse((await files.text('qm-asset-pack-maker/pack.json'))!);
		expect(written.assets.tilesets).toEqual([{ id: 'tileset-1', name: 'Grass', src: '' }]);
		expect(manifest.assets.tilesets).toEqual(written.assets.tilesets);
		expect(written.assets.autotiles).toEqual([
			{ id: 'autotile-1', name: 'Water', terrainSrc: '', tileSize: 4 }
		]);
	});
});

describe('a pack edited again and again in the maker', () => {
	it('keeps its file names through 20 "Import project" and "Save pack" cycles, and stays readable', async () => {
		await files.writeFile('qm-asset-pack-maker/assets/asset/k2j8x0qa-hero.png', new Blob(['hero']));
		await files.writeFile('qm-asset-pack-maker/assets/mapobj/q1w2e3r4-tree.png', new Blob(['tree']));
		await files.writeFile('qm-asset-pack-maker/assets/asset/face.png', new Blob(['first face']));
		await files.writeFile('qm-asset-pack-maker/assets/other/face.png', new Blob(['second face']));
		const state = new MakerProjectState();
		state.setProject({
			meta: { name: 'Forest', description: '', author: 'Ann', license: 'CC0' },
			assets: {
				images: [{ id: 'image-0a1b2c3d', name: 'Hero', url: 'asset/k2j8x0qa-hero.png' }],
				mapObjects: [
					{
						id: 'map-object-55555555',
						name: 'Tree',
						src: 'mapobj/q1w2e3r4-tree.png',
						type: 'static',
						collisionBox: null
					}
				],
				npcs: [
					{
						id: 'npc-66666666',
						name: 'Ann',
						portraits: [
							{ id: 'p1', name: 'Calm', sourceType: 'static', src: 'asset/face.png' },
							{ id: 'p2', name: 'Angry', sourceType: 'static', src: 'other/face.png' }
						]
					}
				]
			}
		});
		const names: string[][] = [];
		for (let cycle = 0; cycle < 20; cycle++) {
			const { blob, warnings } = await exportAssetPack(state.snapshot(), {
				readFile: readMakerWorkspaceAsset
			});
			expect(warnings).toEqual([]);
			const pack = await parseAssetPack(new File([blob], 'forest.qmpack'));
			names.push([...pack.files.keys()].sort());
			expect(listPackEntries(pack.manifest).filter(isVisiblePackEntry)).toHaveLength(3);
			state.applyManifest(await importPackIntoWorkspace(new File([blob], 'forest.qmpack')));
		}
		expect(names[0]).toEqual([
			'images/image-0a1b2c3d-k2j8x0qa-hero.png',
			'map-objects/map-object-55555555-q1w2e3r4-tree.png',
			'npcs/portraits/npc-66666666-face-2.png',
			'npcs/portraits/npc-66666666-face.png'
		]);
		for (const cycle of names) expect(cycle).toEqual(names[0]);
		const last = await parseAssetPack(
			new File(
				[(await exportAssetPack(state.snapshot(), { readFile: readMakerWorkspaceAsset })).blob],
				'x.qmpack'
			)
		);
		expect(new TextDecoder().decode(last.files.get('npcs/portraits/npc-66666666-face-2.png'))).toBe(
			'second face'
		);
	});
});
