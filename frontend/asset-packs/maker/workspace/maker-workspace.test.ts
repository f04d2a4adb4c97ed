import { resolveObjectURL } from 'node:buffer';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { listAssetFiles, uploadAsset } from '$assets/registry/asset-files';
import { loadAssetUrl } from '$runtime/asset-urls';
import JSZip from 'jszip';
import { exportAssetPack } from '../../pack-writer';
import { MemoryFileSystem } from '../testing/memory-files';
import { installMakerWorkspace } from './install-workspace';
import {
	clearMakerWorkspace,
	getMakerWorkspaceAssetUrl,
	listMakerWorkspaceAssets,
	makerWorkspaceProjectId,
	makerWorkspaceUrls,
	readMakerWorkspaceAsset,
	readMakerWorkspaceManifest,
	setMakerWorkspaceFileSystem,
	writeMakerWorkspaceAsset
} from './maker-workspace';
import { normalizeOpfsPath } from './workspace-paths';

/** The text behind an object URL (the test DOM cannot fetch "blob:" URLs). */
const urlText = (url: string | null) => resolveObjectURL(url ?? '')?.text() ?? null;

describe('normalizeOpfsPath', () => {
	it.each([
		['images/a.png', 'images/a.png'],
		['\\\\anim\\\\ x.png ', 'anim/x.png'],
		['//a//b/', 'a/b'],
		['a..b.png', 'a..b.png'],
		['..hidden/x', '..hidden/x'],
		['images/...', 'images/...']
	])('%j becomes %j', (path, expected) => {
		expect(normalizeOpfsPath(path)).toBe(expected);
	});

	it.each(['', ' / \\ ', '..', '../x.png', 'a/../b', 'a\\..\\b', 'a/ .. /b'])('%j is refused', (path) => {
		expect(() => normalizeOpfsPath(path)).toThrow(`Invalid OPFS path: ${path}`);
	});
});

describe('the maker workspace', () => {
	let files: MemoryFileSystem;
	let restore: () => void;
	beforeEach(() => {
		files = new MemoryFileSystem();
		restore = setMakerWorkspaceFileSystem(files);
	});
	afterEach(() => restore());

	it('keeps asset files under assets/ and reads them back; a missing file or manifest is null', async () => {
		expect(await readMakerWorkspaceManifest()).toBeNull();
		expect(await readMakerWorkspaceAsset('anim/none.png')).toBeNull();
		expect(await listMakerWorkspaceAssets()).toEqual([]);
		await writeMakerWorkspaceAsset('anim/x-a..b.png', new Uint8Array([1, 2, 3]));
		await writeMakerWorkspaceAsset('images\\hero.png', new Blob(['hero']));
		expect([...files.files.keys()]).toEqual([
			'qm-asset-pack-maker/assets/anim/x-a..b.png',
			'qm-asset-pack-maker/assets/images/hero.png'
		]);
		expect(await readMakerWorkspaceAsset('anim/x-a..b.png')).toEqual(new Uint8Array([1, 2, 3]));
		expect(await listMakerWorkspaceAssets()).toEqual(['anim/x-a..b.png', 'images/hero.png']);
		await expect(writeMakerWorkspaceAsset('../pack.json', new Uint8Array())).rejects.toThrow(
			'Invalid OPFS path: ../pack.json'
		);
		await expect(readMakerWorkspaceAsset('a/../../x')).rejects.toThrow('Invalid OPFS path');
	});

	it('hands out one URL per content: a rewrite revokes it, clearing forgets all', async () => {
		await writeMakerWorkspaceAsset('asset/a.png', new Blob(['one']));
		const first = await getMakerWorkspaceAssetUrl('asset/a.png');
		expect(first).toMatch(/^blob:/);
		expect(await getMakerWorkspaceAssetUrl('/asset//a.png')).toBe(first);
		await writeMakerWorkspaceAsset('asset/a.png', new Blob(['two']));
		const second = await getMakerWorkspaceAssetUrl('asset/a.png');
		expect(second).not.toBe(first);
		expect(await urlText(second)).toBe('two');
		expect(await getMakerWorkspaceAssetUrl('asset/missing.png')).toBeNull();
		await clearMakerWorkspace();
		expect(makerWorkspaceUrls.size).toBe(0);
		expect(files.files.size).toBe(0);
		expect(files.folders.has('qm-asset-pack-maker')).toBe(true);
	});

	it('without a storage every operation says so', async () => {
		restore();
		const none = setMakerWorkspaceFileSystem(null);
		try {
			await expect(listMakerWorkspaceAssets()).rejects.toThrow('cannot store files');
		} finally {
			none();
		}
	});

	it('once installed, uploads, asset URLs and the pack writer all use the workspace', async () => {
		const uninstall = installMakerWorkspace();
		try {
			const file = new File(['pixels'], 'Hero Sprite.png', { type: 'image/png' });
			const reference = await uploadAsset(makerWorkspaceProjectId, file);
			expect(reference).toMatch(/^asset\/[a-z0-9]+-Hero-Sprite\.png$/);
			expect(await listAssetFiles(makerWorkspaceProjectId)).toEqual([reference]);
			const url = await loadAssetUrl(reference, makerWorkspaceProjectId);
			expect(await urlText(url)).toBe('pixels');

			const { blob, warnings } = await exportAssetPack({
				meta: { name: 'P' },
				assets: { images: [{ id: 'image-1', name: 'Hero', url: reference }] }
			});
			expect(warnings).toEqual([]);
			const zip = await JSZip.loadAsync(await blob.arrayBuffer());
			const stored = `images/image-1-${reference.slice('asset/'.length)}`;
			expect(await zip.file(stored)?.async('string')).toBe('pixels');
		} finally {
			uninstall();
		}
		await expect(uploadAsset(makerWorkspaceProjectId, new Blob(['x']))).rejects.toThrow('not available');
	});
});
