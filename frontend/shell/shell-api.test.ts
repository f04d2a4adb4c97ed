import { realpathSync, symlinkSync } from 'node:fs';
import { mkdtemp, readFile as nodeReadFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
	createFakeShell,
	grantRefusalText,
	installFakeShell,
	protectedRefusalText,
	scopeRefusalText,
	isGrantedCommand,
	type FakeShell
} from './fake-shell';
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
				{ name: 'story.json', isDirectory: false, isFile: true, isSymlink: false },
				{ name: 'assets', isDirectory: true, isFile: false, isSymlink: false }
			])
		);
		expect((await shell.readDir(dir)).length).toBe(2);
		await shell.rename(dir, dir + '-b');
		expect([await shell.exists(dir), await shell.exists(dir + '-b')]).toEqual([false, true]);
		await expect(shell.remove(dir + '-b')).rejects.toBe(`failed to remove ${dir}-b: Directory not empty`);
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

	it('reads with GET and writes with POST on the byte path, the path encoded once', async () => {
		const seen: { url: string; method?: string }[] = [];
		shell.setShellFetch(async (url, init) => {
			seen.push({ url, method: init?.method });
			return fake.fetch(url, init);
		});
		const path = fake.appLocalData + '/a b%&.bin';
		await shell.writeFile(path, new Uint8Array([1]));
		await shell.readFile(path);
		const encoded = encodeURIComponent(path);
		expect(seen).toEqual([
			{ url: `qm://localhost/__bridge/write_file?path=${encoded}`, method: 'POST' },
			{ url: `qm://localhost/__bridge/read_file?path=${encoded}`, method: 'GET' }
		]);
	});

	it('writes a file over one request in staged parts, in order, and refuses one over 1 GiB before sending', async () => {
		const seen: string[] = [];
		shell.setShellFetch(async (url, init) => {
			const size = (init?.body as Uint8Array | undefined)?.byteLength ?? 0;
			const part = new URL(url).searchParams.get('part') ?? 'whole';
			seen.push(`${part} ${size}`);
			return fake.fetch(url, init);
		});
		const limit = shell.bridgeRequestLimit;
		const path = fake.appLocalData + '/big.bin';
		// Pieces of odd sizes, so parts begin and end inside pieces.
		const pieces = [7, limit - 3, 5, limit + 11, 1].map((length, n) =>
			Uint8Array.from({ length }, (_, i) => (i * 7 + n) % 251)
		);
		const version = await shell.writeFileVersion(path, pieces);
		const total = pieces.reduce((sum, piece) => sum + piece.byteLength, 0);
		expect(seen).toEqual([`first ${limit}`, `next ${limit}`, `last ${total - 2 * limit}`]);
		expect(Buffer.compare(await nodeReadFile(path), Buffer.concat(pieces))).toBe(0);
		const read = await shell.readFileVersion(path);
		expect(read.version).toBe(version);
		expect(read.bytes.byteLength).toBe(total);

		// At most one request's worth goes whole; one byte more goes in parts.
		seen.length = 0;
		await shell.writeFile(path, new Uint8Array(limit));
		await shell.writeFile(path, [new Uint8Array(limit), new Uint8Array(1)]);
		expect(seen).toEqual([`whole ${limit}`, `first ${limit}`, 'last 1']);

		// Over 1 GiB: refused by size alone, nothing sent, the file as it was.
		seen.length = 0;
		const huge = [{ byteLength: shell.bridgeFileLimit }, { byteLength: 1 }] as Uint8Array[];
		await expect(shell.writeFile(path, huge)).rejects.toBe(shell.fileTooLargeText(path));
		expect(seen).toEqual([]);
		expect((await nodeReadFile(path)).byteLength).toBe(limit + 1);
	});

	it('reads a large file raw-deflated and decoded as it arrives, a small one as it is', async () => {
		await fake.dispose();
		fake = await installFakeShell({ deflateReads: true });
		const seen: string[] = [];
		shell.setShellFetch(async (url, init) => {
			const response = await fake.fetch(url, init);
			if (url.includes('/read_file')) seen.push(response.headers.get('x-qm-encoding') ?? 'plain');
			return response;
		});
		const text = '\ufeff' + '{ "ü": "🎲" }\n'.repeat(40_000);
		for (const [name, content] of [
			['large', text],
			['small', '{}']
		]) {
			const path = `${fake.appLocalData}/${name}.json`;
			const version = await shell.writeFileVersion(path, new TextEncoder().encode(content));
			const read = await shell.readFileVersion(path, { text: true, compressed: true });
			expect(read.text).toBe(content.replace(/^\ufeff/, ''));
			expect(Buffer.compare(read.bytes, new TextEncoder().encode(content))).toBe(0);
			expect(read.version).toBe(version);
		}
		expect(seen).toEqual(['deflate-raw', 'plain']);
	});

	it('gives up a staged write whose part failed, leaving the file as it was', async () => {
		const path = fake.appLocalData + '/kept.bin';
		await shell.writeFile(path, new Uint8Array([1, 2, 3]));
		const seen: string[] = [];
		shell.setShellFetch(async (url, init) => {
			const part = new URL(url).searchParams.get('part') ?? 'whole';
			seen.push(part);
			if (part === 'last') return new Response('disk full', { status: 500 });
			return fake.fetch(url, init);
		});
		fake.failNext('plugin:fs|write_file', 'refused');
		// The first try is refused in its first part; the second fails in its last part.
		await expect(shell.writeFile(path, new Uint8Array(shell.bridgeRequestLimit + 1))).rejects.toBe('refused');
		await expect(shell.writeFile(path, new Uint8Array(shell.bridgeRequestLimit + 1))).rejects.toBe(
			'disk full'
		);
		await new Promise((resolve) => setTimeout(resolve, 0));
		expect(seen).toEqual(['first', 'first', 'last', 'abort']);
		expect(new Uint8Array(await nodeReadFile(path))).toEqual(new Uint8Array([1, 2, 3]));
	});

	it('patches a file from its version on disk, and answers null for a file that changed', async () => {
		const path = fake.appLocalData + '/story.json';
		const bytes = (text: string) => new TextEncoder().encode(text);
		const first = await shell.writeFileVersion(path, bytes('0123456789'));
		const second = await shell.patchFile(path, first, [
			{ copy: 5, length: 5 },
			{ bytes: bytes('-') },
			{ copy: 0, length: 5 }
		]);
		expect(await nodeReadFile(path, 'utf8')).toBe('56789-01234');
		expect(second).not.toBe(first);
		expect(await shell.patchFile(path, first, [{ copy: 0, length: 1 }])).toBeNull();
		await expect(shell.patchFile(path, second!, [{ copy: 0, length: 99 }])).rejects.toMatch(
			/malformed patch \(a copy past the end of the file\)/
		);
		expect(await nodeReadFile(path, 'utf8')).toBe('56789-01234');
	});

	it('rejects byte calls with the host text, and a failed request with a text too', async () => {
		const missing = fake.appLocalData + '/missing.bin';
		await expect(shell.readFile(missing)).rejects.toBe(
			`failed to read file ${missing}: No such file or directory`
		);
		await expect(shell.writeFile(fake.root + '/outside/x.bin', new Uint8Array([1]))).rejects.toBe(
			scopeRefusalText(fake.root + '/outside/x.bin')
		);
		const denied = await createFakeShell({ denied: ['plugin:fs|read_file'] });
		denied.install();
		try {
			await expect(shell.readFile(denied.appLocalData + '/x')).rejects.toBe(
				grantRefusalText('plugin:fs|read_file')
			);
		} finally {
			await denied.dispose();
		}
		fake.install();
		shell.setShellFetch(() => Promise.reject(new TypeError('Load failed')));
		await expect(shell.readFile('/x')).rejects.toBe('failed to read /x: Load failed');
	});

	it('answers the byte path like the host for wrong requests', async () => {
		const base = 'qm://localhost/__bridge/';
		const cases: [string, RequestInit, number][] = [
			[`${base}read_file?path=${encodeURIComponent(fake.appLocalData + '/x')}`, { method: 'POST' }, 405],
			[`${base}write_file?path=%2Fx`, { method: 'GET' }, 405],
			[`${base}delete_file?path=%2Fx`, { method: 'GET' }, 404],
			[`${base}read_file`, { method: 'GET' }, 400],
			[`${base}read_file?path=relative`, { method: 'GET' }, 403]
		];
		for (const [url, init, status] of cases) {
			const response = await fake.fetch(url, init);
			expect(response.status, url).toBe(status);
			expect(await response.text()).not.toBe('');
		}
	});

	it('refuses bytes over messages', async () => {
		await expect(shell.invoke('plugin:fs|read_file', { path: fake.appLocalData })).rejects.toMatch(
			/carries bytes over qm:\/\/localhost\/__bridge\/read_file/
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
			await expect(shell.remove(path, { recursive: true })).rejects.toBe(
				protectedRefusalText('remove', path)
			);
		await expect(shell.rename(fake.appLocalData, fake.home + '/moved')).rejects.toBe(
			protectedRefusalText('move', fake.appLocalData)
		);
		await shell.mkdir(fake.home + '/other');
		await expect(shell.rename(fake.home + '/other', fake.appLocalData)).rejects.toBe(
			protectedRefusalText('replace', fake.appLocalData)
		);
		expect(await shell.exists(fake.appLocalData)).toBe(true);
	});
});

describe('commands and grant', () => {
	it('answers app and path commands and refuses by the grant', async () => {
		expect(await shell.appVersion()).toBe('0.25.0');
		expect(await shell.appLocalDataDir()).toBe(fake.appLocalData);
		expect(await shell.appBundleType()).toBeNull();
		const paths: [string[], string][] = [
			[['/a', 'b', '..', 'c'], '/a/c'],
			[['/a/', '/b'], '/a/b'],
			[['a', './b/'], 'a/b'],
			[[], '.']
		];
		for (const [parts, joined] of paths) expect(await shell.join(...parts)).toBe(joined);
		for (const [path, parent] of [
			['/a', '/'],
			['a', '.'],
			['/a/b/', '/a']
		])
			expect(await shell.dirname(path)).toBe(parent);
		expect(await shell.takePendingQmpackPaths()).toEqual([]);
		await expect(shell.saveDialog()).rejects.toBe(grantRefusalText('plugin:dialog|save'));
		await expect(shell.invoke('no_such_command')).rejects.toBe('command no_such_command not found');
		await expect(shell.invoke('plugin:fs|copy_file')).rejects.toBe(
			'command plugin:fs|copy_file is granted but not provided by this shell'
		);
	});

	it.each([
		// Not in the host's grant, whatever the fake could answer.
		['plugin:fs|watch', false],
		['plugin:window|close', false],
		['plugin:window|set_size', false],
		['plugin:webview|create_webview', false],
		['plugin:fs|read_text_file', true],
		['plugin:opener|open_path', true]
	])('follows the host grant for %s (granted: %s)', async (command, granted) => {
		expect(isGrantedCommand(command)).toBe(granted);
		if (!granted)
			await expect(shell.invoke(command, { path: fake.home })).rejects.toBe(grantRefusalText(command));
	});

	it('writes a file picked in the save dialog once, even outside the scope, as the host does', async () => {
		const outside = realpathSync(await mkdtemp(join(tmpdir(), 'qm-picked-')));
		const picked = join(outside, 'game.zip');
		const other = await createFakeShell({ saveDialogAnswers: [picked] });
		other.install();
		try {
			const bytes = new Uint8Array([80, 75, 3, 4]);
			await expect(shell.writeFile(picked, bytes)).rejects.toBe(scopeRefusalText(picked));
			expect(await shell.saveDialog()).toBe(picked);
			await expect(shell.readFile(picked)).rejects.toBe(scopeRefusalText(picked));
			await expect(shell.writeFile(join(outside, 'other.zip'), bytes)).rejects.toBe(
				scopeRefusalText(join(outside, 'other.zip'))
			);
			await shell.writeFile(picked, bytes);
			expect(new Uint8Array(await nodeReadFile(picked))).toEqual(bytes);
			await expect(shell.writeFile(picked, bytes)).rejects.toBe(scopeRefusalText(picked));
		} finally {
			await other.dispose();
			await rm(outside, { recursive: true, force: true });
		}
	});

	it('answers the save dialog, opens folders in the home folder and web addresses', async () => {
		const other = await createFakeShell({ saveDialogAnswers: ['/home/user/game.zip'] });
		other.install();
		try {
			const options = {
				title: 'Export',
				defaultPath: '/home/user/game.zip',
				filters: [{ name: 'ZIP', extensions: ['zip'] }]
			};
			expect(await shell.saveDialog(options)).toBe('/home/user/game.zip');
			expect(other.callsOf('plugin:dialog|save')[0].args).toEqual(options);
			expect(await shell.saveDialog()).toBeNull();
			await shell.openPath(other.appLocalData);
			await expect(shell.openPath(other.root + '/outside')).rejects.toBe(
				scopeRefusalText(other.root + '/outside')
			);
			await shell.openUrl('https://example.org/');
			for (const url of ['file:///etc/passwd', 'javascript:alert(1)', 'https://', 'ftp://example.org/'])
				await expect(shell.openUrl(url)).rejects.toBe(
					`refusing to open ${url}: only http, https, mailto and tel`
				);
			expect(other.callsOf('plugin:shell|open')[0].args).toEqual({ url: 'https://example.org/' });
			expect(other.opened).toEqual([other.appLocalData, 'https://example.org/']);
			void shell.restart();
			await Promise.resolve();
			await Promise.resolve();
			expect(other.processRequests).toEqual(['restart']);
		} finally {
			await other.dispose();
		}
	});

	it('delivers events to current listeners in subscription order until they stop', async () => {
		const got: string[] = [];
		const stopFirst = await shell.listen<string[]>('qmpack-open-request', (paths) => got.push(`1 ${paths}`));
		const stopSecond = await shell.listen<string[]>('qmpack-open-request', (paths) => got.push(`2 ${paths}`));
		fake.emit('qmpack-open-request', ['/a.qmpack']);
		stopFirst();
		fake.emit('qmpack-open-request', ['/b.qmpack']);
		stopSecond();
		fake.emit('qmpack-open-request', ['/c.qmpack']);
		expect(got).toEqual(['1 /a.qmpack', '2 /a.qmpack', '2 /b.qmpack']);
		const [first, second] = fake.callsOf('plugin:event|listen');
		expect(first.args).toEqual({ event: 'qmpack-open-request' });
		await Promise.resolve();
		expect(fake.callsOf('plugin:event|unlisten').map((call) => call.args.event)).toEqual([
			'qmpack-open-request',
			'qmpack-open-request'
		]);
		expect(second).toBeDefined();
	});

	it('refuses a subscription the grant lacks', async () => {
		const denied = await createFakeShell({ denied: ['plugin:event|listen'] });
		denied.install();
		try {
			await expect(shell.listen('qmpack-open-request', () => {})).rejects.toBe(
				grantRefusalText('plugin:event|listen')
			);
		} finally {
			await denied.dispose();
		}
	});
});

describe('toAssetUrl', () => {
	it.each([
		[
			'/home/u/.local/share/qm/projects/p/assets/a.png',
			'asset://localhost/%2Fhome%2Fu%2F.local%2Fshare%2Fqm%2Fprojects%2Fp%2Fassets%2Fa.png'
		],
		['/d/img-1-100%.png', 'asset://localhost/%2Fd%2Fimg-1-100%25.png'],
		['/d/a b#?.png', 'asset://localhost/%2Fd%2Fa%20b%23%3F.png'],
		['/d/ü.png', 'asset://localhost/%2Fd%2F%C3%BC.png']
	])('%s', (path, url) => {
		expect(shell.toAssetUrl(path)).toBe(url);
		// The host decodes the request path (after its leading "/") exactly once.
		expect(decodeURIComponent(new URL(url).pathname.slice(1))).toBe(path);
	});
});
