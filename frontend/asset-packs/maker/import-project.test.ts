import JSZip from 'jszip';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { importPackIntoWorkspace } from './import-project';
import { MakerProjectState } from './project/maker-project.svelte';
import { MemoryFileSystem } from './testing/memory-files';
import { setMakerWorkspaceFileSystem } from './workspace/maker-workspace';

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
});
