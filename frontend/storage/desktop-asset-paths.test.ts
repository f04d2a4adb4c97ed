/**
 * The desktop back-end's look-up of asset files for the shell's export: the same answer for many
 * references at once (the folder listed once) as for each on its own, and only regular files
 * reached without a link.
 */
import { mkdir, symlink, writeFile } from 'node:fs/promises';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '$shell/fake-shell';
import { DesktopStorageBackend } from './desktop-backend';

const folder = 'qm_0a1b2c3d_paths';
let fake: FakeShell;
let warn: ReturnType<typeof vi.spyOn>;
beforeEach(async () => {
	fake = await installFakeShell();
	warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(async () => {
	warn.mockRestore();
	await fake.dispose();
});

describe('assetFilePaths', () => {
	it('answers each regular file of the asset folder, and null for links, folders and the missing', async () => {
		const assets = `${fake.appLocalData}/projects/${folder}/assets`;
		await mkdir(`${assets}/sub`, { recursive: true });
		await mkdir(`${assets}/folder.png`);
		await mkdir(`${fake.root}/elsewhere`);
		await writeFile(`${assets}/a.png`, 'a');
		await writeFile(`${assets}/sub/b.png`, 'b');
		await writeFile(`${fake.root}/elsewhere/c.png`, 'c');
		await symlink(`${assets}/a.png`, `${assets}/link.png`);
		await symlink(`${fake.root}/elsewhere`, `${assets}/linked`);
		const references = [
			'a.png',
			'sub/b.png',
			'sub\\b.png',
			'link.png',
			'linked/c.png',
			'folder.png',
			'gone.png',
			'../a.png'
		];
		const backend = new DesktopStorageBackend();
		const paths = await backend.assetFilePaths(folder, references);
		expect(paths).toEqual([
			`${assets}/a.png`,
			`${assets}/sub/b.png`,
			`${assets}/sub/b.png`,
			null,
			null,
			null,
			null,
			null
		]);
		const one = new DesktopStorageBackend();
		const each = [];
		for (const reference of references) each.push(await one.assetFilePath(folder, reference));
		expect(each).toEqual(paths);
	});

	it('answers null for every reference of a project without an asset folder', async () => {
		const backend = new DesktopStorageBackend();
		expect(await backend.assetFilePaths(folder, ['a.png', 'sub/b.png'])).toEqual([null, null]);
	});
});
