/// <reference types="node" />
import { readFile, symlink, mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeShell, type FakeShell } from '$shell/fake-shell';
import { MemoryFileSystem } from '../testing/memory-files';
import { DesktopFileSystem } from './desktop-files';
import type { WorkspaceFileSystem } from './workspace-files';

// The same behaviour from every back-end the workspace can stand on. The origin-private one is
// exercised in Chromium (frontend/e2e).
let fake: FakeShell | null = null;
afterEach(async () => {
	await fake?.dispose();
	fake = null;
});

const backEnds: [string, () => Promise<WorkspaceFileSystem>][] = [
	['memory', async () => new MemoryFileSystem()],
	[
		'desktop',
		async () => {
			fake = await installFakeShell();
			return new DesktopFileSystem();
		}
	]
];

describe.each(backEnds)('the %s workspace storage', (_name, make) => {
	let files: WorkspaceFileSystem;
	beforeEach(async () => {
		files = await make();
	});

	it('writes, reads back and lists files depth first; missing ones are null or []', async () => {
		expect(await files.readFile('w/pack.json')).toBeNull();
		expect(await files.listFiles('w/assets')).toEqual([]);
		await files.writeFile('w/assets/anim/a.png', new Blob([new Uint8Array([0, 255, 7])]));
		await files.writeFile('w/assets/b.png', new Blob(['b']));
		await files.writeFile('w/pack.json', new Blob(['{}']));
		await files.writeFile('w/pack.json', new Blob(['{"v":2}']));
		expect(new Uint8Array(await (await files.readFile('w/assets/anim/a.png'))!.arrayBuffer())).toEqual(
			new Uint8Array([0, 255, 7])
		);
		expect(await (await files.readFile('w/pack.json'))!.text()).toBe('{"v":2}');
		expect((await files.listFiles('w/assets')).sort()).toEqual(['anim/a.png', 'b.png']);
		expect(await files.readFile('w/assets/anim')).toBeNull();
	});

	it('removes a folder whole (a missing one is no error) and swaps a staged folder in', async () => {
		await files.removeFolder('nothing/here');
		await files.writeFile('w/pack.json', new Blob(['old']));
		await files.writeFile('w/assets/old.png', new Blob(['o']));
		await files.writeFile('stage/pack.json', new Blob(['new']));
		await files.writeFile('stage/assets/new.png', new Blob(['n']));
		await files.replaceFolder('stage', 'w');
		expect(await (await files.readFile('w/pack.json'))!.text()).toBe('new');
		expect(await files.listFiles('w')).toEqual(expect.arrayContaining(['pack.json', 'assets/new.png']));
		expect(await files.listFiles('w')).toHaveLength(2);
		expect(await files.listFiles('stage')).toEqual([]);
		await files.replaceFolder('w', 'fresh');
		expect(await files.listFiles('fresh')).toHaveLength(2);
		await files.removeFolder('fresh');
		expect(await files.listFiles('fresh')).toEqual([]);
	});
});

describe('the desktop workspace storage', () => {
	it('lives in the application data folder and never follows a link', async () => {
		fake = await installFakeShell();
		const files = new DesktopFileSystem();
		await files.writeFile('w/assets/a.png', new Blob(['a']));
		const folder = join(fake.appLocalData, 'asset-pack-maker', 'w', 'assets');
		expect(await readFile(join(folder, 'a.png'), 'utf8')).toBe('a');
		const outside = join(fake.home, 'secrets');
		await mkdir(outside, { recursive: true });
		await writeFile(join(outside, 'key.txt'), 'secret');
		await symlink(outside, join(folder, 'linked'));
		expect(await files.listFiles('w/assets')).toEqual(['a.png']);
	});

	it('a swap that cannot move the old folder aside changes nothing', async () => {
		fake = await installFakeShell();
		const files = new DesktopFileSystem();
		await files.writeFile('w/pack.json', new Blob(['old']));
		await files.writeFile('stage/pack.json', new Blob(['new']));
		fake.failNext('plugin:fs|rename', 'failed to rename: Permission denied');
		await expect(files.replaceFolder('stage', 'w')).rejects.toThrow('Permission denied');
		expect(await (await files.readFile('w/pack.json'))!.text()).toBe('old');
		expect(await (await files.readFile('stage/pack.json'))!.text()).toBe('new');
	});
});
