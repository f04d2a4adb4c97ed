import { symlinkSync } from 'node:fs';
import { readFile as nodeReadFile } from 'node:fs/promises';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createFakeShell, installFakeShell, scopeRefusalText, type FakeShell } from './fake-shell';
import * as shell from './shell-api';

let fake: FakeShell;
beforeEach(async () => {
	fake = await installFakeShell({ denied: ['plugin:dialog|save'] });
});
afterEach(async () => {
	await fake.dispose();
});

describe('outside the desktop shell', () => {
	it('rejects every call with one text', async () => {
		fake.uninstall();
		await expect(shell.exists('/x')).rejects.toBe(shell.shellUnavailableText);
		await expect(shell.readFile('/x')).rejects.toBe(shell.shellUnavailableText);
		await expect(shell.listen('e', () => {})).rejects.toBe(shell.shellUnavailableText);
	});
});

describe('file system through the fake host', () => {
	it('round-trips text, folders, renames and removal', async () => {
		const dir = await shell.join(fake.appLocalData, 'projects', 'a');
		await shell.mkdir(dir, { recursive: true });
		await shell.writeTextFile(await shell.join(dir, 'story.json'), '{ "ü": 1 }');
		await shell.writeTextFile(await shell.join(dir, 'story.json'), '{ "ü": 2 }');
		expect(await shell.readTextFile(dir + '/story.json')).toBe('{ "ü": 2 }');
		await shell.mkdir(dir + '/assets');
		expect(await shell.readDir(dir)).toEqual(
			expect.arrayContaining([
				{ name: 'story.json', isDirectory: false, isFile: true },
				{ name: 'assets', isDirectory: true, isFile: false }
			])
		);
		expect((await shell.readDir(dir)).length).toBe(2);
		await shell.rename(dir, dir + '-b');
		expect([await shell.exists(dir), await shell.exists(dir + '-b')]).toEqual([false, true]);
		await expect(shell.remove(dir + '-b')).rejects.toMatch(/ENOTEMPTY/);
		await shell.remove(dir + '-b', { recursive: true });
		expect(await shell.exists(dir + '-b')).toBe(false);
		expect(await shell.dirname(dir)).toBe(fake.appLocalData + '/projects');
	});

	it('carries every byte value both ways over the byte path', async () => {
		const bytes = Uint8Array.from({ length: 512 }, (_, i) => i % 256);
		const path = fake.appLocalData + '/blob.bin';
		await shell.writeFile(path, bytes);
		expect(new Uint8Array(await nodeReadFile(path))).toEqual(bytes);
		expect(await shell.readFile(path)).toEqual(bytes);
		const [write, read] = fake.calls.filter((call) => call.command.startsWith('plugin:fs|'));
		expect([write.command, read.command]).toEqual(['plugin:fs|write_file', 'plugin:fs|read_file']);
	});

	it('posts to the application scheme with the encoded command and arguments', async () => {
		const seen: { url: string; method?: string }[] = [];
		shell.setShellFetch(async (url, init) => {
			seen.push({ url, method: init?.method });
			return fake.fetch(url, init);
		});
		const path = fake.appLocalData + '/a b%.bin';
		await shell.writeFile(path, new Uint8Array([1]));
		expect(seen).toEqual([
			{
				url: `qm://localhost/__bridge/plugin%3Afs%7Cwrite_file?args=${encodeURIComponent(JSON.stringify({ path }))}`,
				method: 'POST'
			}
		]);
	});

	it('rejects byte calls with the host text', async () => {
		await expect(shell.readFile(fake.appLocalData + '/missing.bin')).rejects.toMatch(/ENOENT.*missing\.bin/);
		await expect(shell.writeFile(fake.root + '/outside/x.bin', new Uint8Array([1]))).rejects.toBe(
			scopeRefusalText(fake.root + '/outside/x.bin')
		);
	});

	it('scopes paths like the host', async () => {
		symlinkSync(fake.root + '/outside', fake.home + '/link-out');
		const cases: [string, boolean][] = [
			[fake.appLocalData, true],
			[fake.appLocalData + '/projects/new/deeper', true],
			[fake.home, true],
			[fake.home + '/docs/../notes', true],
			[fake.home + '/./x', true],
			['relative/path', false],
			['', false],
			[fake.home + '2', false],
			[fake.home + '/../user2/x', false],
			[fake.appLocalData + '/../../../../x', false],
			[fake.root + '/outside/x', false],
			[fake.home + '/link-out/x', false],
			[fake.home + '/a\0b', false]
		];
		for (const [path, allowed] of cases) {
			const answer = await shell.exists(path).then(
				() => true,
				(error) => {
					expect(error).toBe(scopeRefusalText(path));
					return false;
				}
			);
			expect(answer, path).toBe(allowed);
		}
	});

	it('never removes or renames the home or data folder or a folder above them', async () => {
		for (const path of [fake.home, fake.appLocalData, fake.home + '/.local'])
			await expect(shell.remove(path, { recursive: true })).rejects.toBe(scopeRefusalText(path));
		await expect(shell.rename(fake.appLocalData, fake.home + '/moved')).rejects.toBe(
			scopeRefusalText(fake.appLocalData)
		);
		expect(await shell.exists(fake.appLocalData)).toBe(true);
	});
});

describe('commands and grant', () => {
	it('answers app and path commands and refuses by the grant', async () => {
		expect(await shell.appVersion()).toBe('0.25.0');
		expect(await shell.appLocalDataDir()).toBe(fake.appLocalData);
		expect(await shell.join('/a', 'b', '..', 'c')).toBe('/a/b/../c');
		expect(await shell.takePendingQmpackPaths()).toEqual([]);
		await expect(shell.saveDialog()).rejects.toBe('plugin:dialog|save not allowed by the permission grant');
		await expect(shell.invoke('no_such_command')).rejects.toBe('command no_such_command not found');
	});

	it('answers the save dialog, opens folders in the home folder and web addresses', async () => {
		const other = await createFakeShell({ saveDialogAnswers: ['/home/user/game.zip'] });
		other.install();
		try {
			expect(await shell.saveDialog({ title: 'Export' })).toBe('/home/user/game.zip');
			expect(await shell.saveDialog()).toBeNull();
			await shell.openPath(other.appLocalData);
			await expect(shell.openPath(other.root + '/outside')).rejects.toBe(
				scopeRefusalText(other.root + '/outside')
			);
			await shell.openUrl('https://example.org/');
			await expect(shell.openUrl('file:///etc/passwd')).rejects.toMatch(/refused/);
			expect(other.opened).toEqual([other.appLocalData, 'https://example.org/']);
			void shell.restart();
			await Promise.resolve();
			await Promise.resolve();
			expect(other.processRequests).toEqual(['restart']);
		} finally {
			await other.dispose();
		}
	});

	it('delivers events to current listeners until they stop', async () => {
		const got: unknown[] = [];
		const stop = await shell.listen<string[]>('qmpack-open-request', (paths) => got.push(paths));
		fake.emit('qmpack-open-request', ['/a.qmpack']);
		stop();
		fake.emit('qmpack-open-request', ['/b.qmpack']);
		expect(got).toEqual([['/a.qmpack']]);
	});
});

describe('toAssetUrl', () => {
	it.each([
		[
			'/home/u/.local/share/qm/projects/p/assets/a.png',
			'asset://localhost/home/u/.local/share/qm/projects/p/assets/a.png'
		],
		['/d/img-1-100%.png', 'asset://localhost/d/img-1-100%25.png'],
		['/d/a b#?.png', 'asset://localhost/d/a%20b%23%3F.png'],
		['/d/ü.png', 'asset://localhost/d/%C3%BC.png']
	])('%s', (path, url) => {
		expect(shell.toAssetUrl(path)).toBe(url);
		expect(decodeURIComponent(new URL(url).pathname)).toBe(path);
	});
});
