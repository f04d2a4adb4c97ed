import { readdir, readFile } from 'node:fs/promises';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '$shell/fake-shell';
import { DesktopStorageBackend } from '$storage/desktop-backend';
import { createProjectStorage } from '$storage/project-storage';
import {
	isMakerWorkspaceFolder,
	listAssetFiles,
	makerWorkspaceProjectId,
	maxAssetFileNameLength,
	setAssetFileStorage,
	setMakerWorkspaceAssets,
	uploadAsset,
	type AssetFileStorage,
	type MakerWorkspaceAssets
} from './asset-files';
import { PictureTooLargeError } from './picture-size';
import { pictureHeader } from './testing/picture-headers';

const restores: (() => void)[] = [];
afterEach(() => {
	while (restores.length) restores.pop()!();
	vi.restoreAllMocks();
});

/** An in-memory assets folder. */
function memoryStorage(initial: string[] = []) {
	const files = new Map<string, unknown>(initial.map((name) => [name, 'old']));
	const storage: AssetFileStorage & { files: typeof files } = {
		files,
		listAssets: vi.fn(async () => [...files.keys()]),
		writeAsset: vi.fn(async (_folder: string, name: string, data: unknown) => void files.set(name, data))
	};
	restores.push(setAssetFileStorage(storage));
	return storage;
}

/** Math.random answers these fractions in turn (0.5 is "i" in base 36, 0.25 is "9"). */
function randomDraws(...values: number[]) {
	const spy = vi.spyOn(Math, 'random');
	for (const value of values) spy.mockReturnValueOnce(value);
	return spy;
}

describe('the asset file name', () => {
	it.each([
		['a b c.png', undefined, 'asset-i-a-b-c.png'],
		['été.png', undefined, 'asset-i-%C3%A9t%C3%A9.png'],
		['été #1.png', undefined, 'asset-i-%C3%A9t%C3%A9-%231.png'],
		['100% done?.wav', 'asset', 'asset-i-100%25-done%3F.wav'],
		["it's (mine)!~*.png", 'anim', "anim-i-it's-(mine)!~*.png"],
		['../../etc/passwd', 'asset', 'asset-i-..%2F..%2Fetc%2Fpasswd']
	])('"%s" with prefix %s is stored as "%s"', async (name, prefix, expected) => {
		const storage = memoryStorage();
		randomDraws(0.5);
		const file = new File(['x'], name);
		const reference = await uploadAsset('qm_1_a', file, prefix ? { prefix } : undefined);
		expect(reference).toBe(expected);
		expect(storage.writeAsset).toHaveBeenCalledWith('qm_1_a', expected, file);
	});

	it('names a plain blob "<prefix>-<random>-blob"', async () => {
		memoryStorage();
		randomDraws(0.25);
		expect(await uploadAsset('qm_1_a', new Blob(['x']), { prefix: 'autotile' })).toBe('autotile-9-blob');
	});

	it('draws a random part of lower-case base-36 text', async () => {
		memoryStorage();
		const reference = await uploadAsset('qm_1_a', new File(['x'], 'a.png'));
		expect(reference).toMatch(/^asset-[a-z0-9]{6,}-a\.png$/);
	});

	it('shortens a name too long for a file system, keeping whole characters and the extension', async () => {
		memoryStorage();
		randomDraws(0.5);
		const name = 'é'.repeat(100) + '.png';
		const reference = await uploadAsset('qm_1_a', new File(['x'], name));
		// As many whole characters as fit: 8 + 40 x 6 + 4 = 252 bytes, one more would be 258.
		expect(reference).toBe('asset-i-' + '%C3%A9'.repeat(40) + '.png');
		expect(reference.length).toBeLessThanOrEqual(maxAssetFileNameLength);
	});
});

describe('name clashes', () => {
	it('never writes over a file already in the folder: the random part is drawn again', async () => {
		const storage = memoryStorage(['asset-i-tree.png']);
		randomDraws(0.5, 0.5, 0.25);
		const reference = await uploadAsset('qm_1_a', new File(['new'], 'tree.png'));
		expect(reference).toBe('asset-9-tree.png');
		expect(storage.files.get('asset-i-tree.png')).toBe('old');
		expect(storage.writeAsset).toHaveBeenCalledTimes(1);
	});

	it('gives two uploads running at once different names', async () => {
		const storage = memoryStorage();
		let release = () => {};
		const gate = new Promise<void>((done) => (release = done));
		storage.writeAsset = vi.fn(async (_folder: string, name: string, data: unknown) => {
			await gate;
			storage.files.set(name, data);
		});
		randomDraws(0.5, 0.5, 0.25);
		const first = uploadAsset('qm_1_a', new File(['1'], 'tree.png'));
		const second = uploadAsset('qm_1_a', new File(['2'], 'tree.png'));
		await vi.waitFor(() => expect(storage.writeAsset).toHaveBeenCalledTimes(2));
		release();
		expect(await Promise.all([first, second])).toEqual(['asset-i-tree.png', 'asset-9-tree.png']);
	});

	it('gives up after many clashes instead of writing over', async () => {
		const storage = memoryStorage(['asset-i-tree.png']);
		vi.spyOn(Math, 'random').mockReturnValue(0.5);
		await expect(uploadAsset('qm_1_a', new File(['x'], 'tree.png'))).rejects.toThrow(
			'Could not write asset locally no free file name was found'
		);
		expect(storage.writeAsset).not.toHaveBeenCalled();
	});
});

describe('failures', () => {
	it.each([
		['png', 40000, 40000],
		['jpeg', 8193, 100],
		['bmp', 100, 9000]
	] as const)(
		'refuses a %s picture of %i × %i before writing anything, naming its size',
		async (format, width, height) => {
			const storage = memoryStorage();
			const file = new File([pictureHeader(format, width, height)], `huge.${format}`);
			await expect(uploadAsset('qm_1_a', file)).rejects.toThrow(
				`The picture is ${width} × ${height} pixels; the game can draw pictures up to 8192 × 8192.`
			);
			await expect(uploadAsset(makerWorkspaceProjectId, file)).rejects.toThrow(PictureTooLargeError);
			expect(storage.writeAsset).not.toHaveBeenCalled();
			expect(storage.files.size).toBe(0);
		}
	);

	it('takes a picture of 8192 × 8192', async () => {
		const storage = memoryStorage();
		await uploadAsset('qm_1_a', new File([pictureHeader('png', 8192, 8192)], 'big.png'));
		expect(storage.files.size).toBe(1);
	});

	it('wraps a failed write as "Could not write asset locally <reason>"', async () => {
		const storage = memoryStorage();
		storage.writeAsset = vi.fn(async () => {
			throw new Error('disk full');
		});
		await expect(uploadAsset('qm_1_a', new File(['x'], 'a.png'))).rejects.toThrow(
			'Could not write asset locally disk full'
		);
	});
});

describe("the asset-pack maker's workspace", () => {
	function workspace(paths: string[] = []) {
		const written = new Map<string, Blob>(paths.map((path) => [path, new Blob()]));
		const adapter: MakerWorkspaceAssets = {
			writeAsset: vi.fn(async (path: string, data: Blob) => void written.set(path, data)),
			listAssetPaths: vi.fn(async () => [...written.keys()])
		};
		restores.push(setMakerWorkspaceAssets(adapter));
		return { adapter, written };
	}

	it.each([
		[makerWorkspaceProjectId, true],
		['qm_1_a', false],
		['', false],
		[null, false]
	])('%s is the workspace: %s', (folder, expected) => {
		expect(isMakerWorkspaceFolder(folder)).toBe(expected);
	});

	it('writes "<prefix>/<random>-<name>" into the workspace, never into a project', async () => {
		const storage = memoryStorage();
		const { adapter, written } = workspace(['anim/i-a-b.png']);
		randomDraws(0.5, 0.25);
		const file = new File(['x'], 'a b.png');
		const reference = await uploadAsset(makerWorkspaceProjectId, file, { prefix: 'anim' });
		expect(reference).toBe('anim/9-a-b.png');
		expect(adapter.writeAsset).toHaveBeenCalledWith('anim/9-a-b.png', file);
		expect(storage.writeAsset).not.toHaveBeenCalled();
		expect(await listAssetFiles(makerWorkspaceProjectId)).toEqual([...written.keys()]);
		expect(await listAssetFiles('qm_1_a')).toEqual([]);
	});

	it('refuses uploads and lists nothing while no workspace is plugged in', async () => {
		memoryStorage();
		expect(await listAssetFiles(makerWorkspaceProjectId)).toEqual([]);
		await expect(uploadAsset(makerWorkspaceProjectId, new Blob(['x']))).rejects.toThrow(
			/^Could not write asset locally /
		);
	});
});

describe('on the desktop back-end', () => {
	let fake: FakeShell;
	beforeEach(async () => {
		fake = await installFakeShell();
		const backend = new DesktopStorageBackend();
		restores.push(setAssetFileStorage(createProjectStorage(() => backend)));
		restores.push(() => void fake.dispose());
	});

	it('stores "été #1.png" under its reference, lists it and answers its bytes by asset URL', async () => {
		const folder = 'qm_0a1b2c3d_assets';
		const reference = await uploadAsset(folder, new File([new Uint8Array([1, 2, 3])], 'été #1.png'));
		expect(reference).toMatch(/^asset-[a-z0-9]+-%C3%A9t%C3%A9-%231\.png$/);
		const assets = `${fake.appLocalData}/projects/${folder}/assets`;
		expect(await readdir(assets)).toEqual([reference]);
		expect([...(await readFile(`${assets}/${reference}`))]).toEqual([1, 2, 3]);
		expect(await listAssetFiles(folder)).toEqual([reference]);
		const url = await new DesktopStorageBackend().getAssetUrl(folder, reference);
		expect(decodeURIComponent(url!.replace('asset://localhost/', ''))).toBe(`${assets}/${reference}`);
	});
});
