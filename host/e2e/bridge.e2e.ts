import { execFile, spawn, spawnSync } from 'node:child_process';
import {
	chmodSync,
	existsSync,
	mkdirSync,
	readFileSync,
	readdirSync,
	readlinkSync,
	realpathSync,
	statSync,
	writeFileSync
} from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { By, Key } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
	hostBinary,
	inPage,
	startHarness,
	waitFor,
	waitForBridge,
	type Harness,
	type HostSession
} from './harness';

let harness: Harness;
let host: HostSession;
let packs: string;
let openedLog: string;

const page = <T>(body: string, ...args: unknown[]) => inPage<T>(host.driver, body, ...args);
const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

/** A second launch of the program, outside the driver: its exit code and how long it ran. */
function launchAgain(args: string[], cwd: string): Promise<{ code: number | null; ms: number }> {
	const started = Date.now();
	const child = spawn(hostBinary, args, { env: harness.env, cwd, stdio: 'ignore' });
	const stop = setTimeout(() => child.kill('SIGKILL'), 5_000);
	return new Promise((done) =>
		child.once('exit', (code) => {
			clearTimeout(stop);
			done({ code, ms: Date.now() - started });
		})
	);
}

/** A fake system handler for web addresses, folders and text files: it logs what it was given. */
function registerFakeHandler(): void {
	openedLog = join(harness.folders.root, 'opened.log');
	const script = join(harness.folders.root, 'fake-open.sh');
	writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> "${openedLog}"\n`);
	chmodSync(script, 0o755);
	const applications = join(harness.folders.data, 'applications');
	mkdirSync(applications, { recursive: true });
	const types = ['x-scheme-handler/http', 'x-scheme-handler/https', 'inode/directory', 'text/plain'];
	writeFileSync(
		join(applications, 'qm-e2e-open.desktop'),
		[
			'[Desktop Entry]',
			'Type=Application',
			'Name=QM e2e opener',
			`Exec=${script} %u`,
			`MimeType=${types.join(';')};`,
			'NoDisplay=true',
			''
		].join('\n')
	);
	writeFileSync(
		join(harness.folders.config, 'mimeapps.list'),
		['[Default Applications]', ...types.map((type) => `${type}=qm-e2e-open.desktop`), ''].join('\n')
	);
}

const opened = () =>
	existsSync(openedLog) ? readFileSync(openedLog, 'utf8').split('\n').filter(Boolean) : [];

/** The processes holding a descriptor of `path` open. */
function holdersOf(path: string): number[] {
	const pids: number[] = [];
	for (const entry of readdirSync('/proc')) {
		if (!/^\d+$/.test(entry)) continue;
		try {
			for (const fd of readdirSync(`/proc/${entry}/fd`))
				if (readlinkSync(`/proc/${entry}/fd/${fd}`) === path) {
					pids.push(Number(entry));
					break;
				}
		} catch {
			// the process ended or is not ours
		}
	}
	return pids;
}

beforeAll(async () => {
	harness = await startHarness();
	packs = join(harness.folders.home, 'packs');
	mkdirSync(packs, { recursive: true });
	for (const name of ['a.qmpack', 'notes.txt', 'B.QMPACK']) writeFileSync(join(packs, name), name);
	registerFakeHandler();
	host = await harness.start(['a.qmpack', 'notes.txt', 'B.QMPACK'].map((name) => join(packs, name)));
	await waitForBridge(host.driver);
});

afterAll(async () => {
	await host?.quit();
	await harness?.close();
});

describe('the page object', () => {
	it('is on the top frame of the application page only', async () => {
		const result = await page<Record<string, unknown>>(`
			const frame = document.createElement('iframe');
			frame.src = '/';
			const loaded = new Promise((done) => frame.addEventListener('load', done, { once: true }));
			document.body.append(frame);
			await loaded;
			const inFrame = typeof frame.contentWindow.__QM_SHELL__;
			frame.remove();
			return {
				invoke: typeof window.__QM_SHELL__.invoke,
				listen: typeof window.__QM_SHELL__.listen,
				frozen: Object.isFrozen(window.__QM_SHELL__),
				inFrame
			};`);
		expect(result).toEqual({ invoke: 'function', listen: 'function', frozen: true, inFrame: 'undefined' });
	});
});

describe('asset packs from the command line and from a second launch', () => {
	// The editor's own page takes the start-up packs as soon as it runs (their order through the
	// editor: asset-packs.e2e.ts): each is read and queued, with its "Open a project" toast on the
	// hub, and every later call answers [].
	it("hands the start-up packs to the first take_pending_qmpack_paths, the page's, and [] to the next", async () => {
		await waitFor('the start-up packs in the page', async () =>
			(
				await page<string[]>(
					`return [...document.querySelectorAll('[data-testid="toast-host"] [role="alert"] p')].map((p) => p.textContent);`
				)
			).filter((text) => text === 'Open a project to view and add asset pack assets.').length === 2
				? true
				: undefined
		);
		expect(
			await page<unknown>(`return await window.__QM_SHELL__.invoke('take_pending_qmpack_paths');`)
		).toEqual([]);
	});

	it('hands a second launch over: one event with only its packs, nothing without packs or listeners', async () => {
		await page(`
			window.__qmEvents = [];
			window.__qmStop = await window.__QM_SHELL__.listen('qmpack-open-request', (paths) => window.__qmEvents.push(paths));`);
		const events = () => page<unknown[]>('return window.__qmEvents;');

		const withPacks = await launchAgain(['c.qmpack', 'notes.txt', join(packs, 'D.QmPack')], packs);
		expect(withPacks.code).toBe(0);
		expect(withPacks.ms).toBeLessThan(2_000);
		await waitFor('the event', async () => ((await events()).length > 0 ? true : undefined), 5_000);
		await sleep(300);
		expect(await events()).toEqual([['c.qmpack', join(packs, 'D.QmPack')]]);

		expect((await launchAgain(['notes.txt'], packs)).code).toBe(0);
		await page('window.__qmStop();');
		expect((await launchAgain(['e.qmpack'], packs)).code).toBe(0);
		await sleep(500);
		expect(await events()).toHaveLength(1);
	});
});

describe('calls', () => {
	it('rejects refused, unknown, malformed and out-of-scope calls with a text, and the page keeps running', async () => {
		const answers = await page<Record<string, unknown>[]>(`
			const shell = window.__QM_SHELL__;
			const settle = (promise) => promise.then(
				(value) => ({ value }),
				(error) => ({ type: typeof error, error: error instanceof Error ? error.message : error }));
			const raw = (text) => window.webkit.messageHandlers.qmShell.postMessage(text);
			return [
				await settle(shell.invoke('plugin:opener|open_url', { url: 'https://example.org/' })),
				await settle(shell.invoke('no_such_command')),
				await settle(shell.invoke('plugin:fs|copy_file', { fromPath: '/a', toPath: '/b' })),
				await settle(shell.invoke('plugin:fs|read_text_file', { path: '/etc/hostname' })),
				await settle(shell.invoke('plugin:fs|exists', {})),
				await settle(raw('{"cmd":')),
				await settle(raw('{"cmd":"plugin:app|version","args":' + '['.repeat(200) + ']'.repeat(200) + '}')),
				await settle(fetch('/__bridge/read_file?path=' + encodeURIComponent('/etc/hostname'))
					.then(async (response) => ({ status: response.status, text: await response.text() }))),
				await settle(shell.invoke('plugin:app|version')),
				await settle(shell.invoke('plugin:path|resolve_directory', { directory: 15 }))
			];`);
		expect(answers.slice(0, 5)).toEqual([
			{ type: 'string', error: 'command plugin:opener|open_url is not allowed by the permission grant' },
			{ type: 'string', error: 'command no_such_command not found' },
			{ type: 'string', error: 'command plugin:fs|copy_file is granted but not provided by this shell' },
			{ type: 'string', error: 'forbidden path: /etc/hostname' },
			{ type: 'string', error: 'invalid arguments: missing string `path`' }
		]);
		expect(answers[5].error).toMatch(/^malformed message: /);
		expect(answers[6].error).toMatch(/^message nested too deeply: /);
		expect(answers[7]).toEqual({ value: { status: 403, text: 'forbidden path: /etc/hostname' } });
		expect(answers.slice(8)).toEqual([{ value: '0.25.0' }, { value: harness.appLocalData() }]);
	});
});

/** The same pseudo-random bytes in the page and here: xorshift32 from a seed. */
const fillBytes = `(size, seed) => {
	const bytes = new Uint8Array(size);
	const words = new Uint32Array(bytes.buffer, 0, size >>> 2);
	let x = seed >>> 0;
	for (let i = 0; i < words.length; i++) {
		x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0;
		words[i] = x;
	}
	return bytes;
}`;
const fillHere = new Function(`return ${fillBytes}`)() as (size: number, seed: number) => Uint8Array;

describe('file bytes', () => {
	/** Page-side: writes `size` bytes of `fill(size, seed)` in staged parts of at most `part` bytes, made one at a time. */
	const stagedWrite = `async (path, size, part, fill, seed) => {
		const url = (query) => '/__bridge/write_file?path=' + encodeURIComponent(path) + query;
		const whole = size <= 64 * 1024 * 1024 ? (0, eval)(fill)(size, seed) : null;
		let id = '';
		let version = '';
		for (let start = 0; start < size; start += part) {
			const length = Math.min(part, size - start);
			const which = start === 0 ? 'first' : start + length === size ? 'last' : 'next';
			const body = whole ? whole.subarray(start, start + length) : new Uint8Array(length).fill(start / part);
			const response = await fetch(url('&part=' + which + (id ? '&id=' + id : '')), { method: 'POST', body });
			if (!response.ok) throw which + ': ' + (await response.text());
			id ||= response.headers.get('x-qm-write-id');
			version = response.headers.get('x-qm-file-version') ?? '';
		}
		return version;
	}`;

	it('carries 40 MiB byte-exact to disk in staged parts and back, plain and raw-deflated', async () => {
		const size = 40 * 1024 * 1024;
		const folder = join(harness.appLocalData(), 'projects', 'bytes');
		mkdirSync(folder, { recursive: true });
		const path = join(folder, 'big.bin');
		const result = await page<{ same: boolean[]; size: number; runs: number[][] }>(
			`const [path, size, fill, write] = args;
			const bytes = (0, eval)(fill)(size, 2463534242);
			const runs = [];
			let written = '';
			const same = [];
			let back;
			for (let run = 0; run < 2; run++) {
				const t0 = performance.now();
				written = await (0, eval)(write)(path, size, 16 * 1024 * 1024, fill, 2463534242);
				const t1 = performance.now();
				const read = await fetch('/__bridge/read_file?path=' + encodeURIComponent(path));
				if (!read.ok) throw await read.text();
				back = new Uint8Array(await read.arrayBuffer());
				same.push(back.length === bytes.length && back.every((b, i) => b === bytes[i]));
				runs.push([Math.round(t1 - t0), Math.round(performance.now() - t1)]);
				if (read.headers.get('x-qm-file-version') !== written) throw 'the version read is not the one written';
			}
			// Random bytes hardly shrink, but travel raw-deflated all the same when asked to.
			const packed = await fetch('/__bridge/read_file?encoding=deflate-raw&path=' + encodeURIComponent(path));
			const inflated = new Uint8Array(await new Response(packed.body.pipeThrough(new DecompressionStream('deflate-raw'))).arrayBuffer());
			same.push(packed.headers.get('x-qm-encoding') === 'deflate-raw' && inflated.every((b, i) => b === bytes[i]) && inflated.length === size);
			return { same, size: back.length, runs };`,
			path,
			size,
			fillBytes,
			stagedWrite
		);
		expect(result).toMatchObject({ same: [true, true, true], size });
		expect(Buffer.compare(readFileSync(path), fillHere(size, 2463534242))).toBe(0);
		// A figure for the record, not a limit: write and read milliseconds of each run.
		console.log(
			`[bench] 40 MiB write (in parts)/read over the byte path (ms): ${JSON.stringify(result.runs)}`
		);
	});

	it('refuses a body over 16 MiB in the page before sending it, and holds at most one part of a large write', async () => {
		const folder = join(harness.appLocalData(), 'projects', 'bounded');
		mkdirSync(folder, { recursive: true });
		const path = join(folder, 'huge.bin');
		const memory = (field: 'VmHWM' | 'VmRSS') =>
			Number(
				new RegExp(`${field}:\\s+(\\d+) kB`).exec(readFileSync(`/proc/${host.pid()}/status`, 'utf8'))![1]
			) * 1024;
		// The peak counts from here (earlier tests read large files).
		writeFileSync(`/proc/${host.pid()}/clear_refs`, '5');
		const before = memory('VmRSS');
		const refused = await page<string[]>(
			`const [path] = args;
			const url = '/__bridge/write_file?path=' + encodeURIComponent(path);
			const over = new Uint8Array(16 * 1024 * 1024 + 1);
			const answers = [];
			for (const body of [over, over.buffer, 'x'.repeat(16 * 1024 * 1024 + 1), 'é'.repeat(8 * 1024 * 1024 + 1)])
				answers.push(await fetch(url, { method: 'POST', body }).then((r) => 'sent ' + r.status, (e) => e.name + ': ' + e.message));
			const request = new XMLHttpRequest();
			request.open('POST', url);
			try { request.send(over); answers.push('sent'); } catch (e) { answers.push(e.name + ': ' + e.message); }
			return answers;`,
			path
		);
		const refusal =
			'TypeError: request body too large for the byte path (at most 16 MiB a request; larger files go in parts)';
		expect(refused).toEqual([refusal, refusal, refusal, refusal, refusal]);
		expect(existsSync(path)).toBe(false);

		// 256 MiB in 16 parts: the host holds a part at a time, not the file (WebKit hands the
		// handler a request only with its whole body).
		const size = 256 * 1024 * 1024;
		await page(
			`return (0, eval)(args[1])(args[0], args[2], 16 * 1024 * 1024, args[3], 1);`,
			path,
			stagedWrite,
			size,
			fillBytes
		);
		const grown = memory('VmHWM') - before;
		expect(statSync(path).size).toBe(size);
		const onDisk = readFileSync(path);
		for (let part = 0; part < 16; part++) expect(onDisk[part * 16 * 1024 * 1024 + 5]).toBe(part);
		expect(grown).toBeLessThan(128 * 1024 * 1024);
		console.log(`[bench] host peak memory grew by ${(grown / 2 ** 20).toFixed(0)} MiB for a 256 MiB write`);
	});
});

describe('links', () => {
	it('opens a left-clicked https link with target "_blank" in the system handler and nothing else', async () => {
		const notes = join(packs, 'notes.txt');
		await page(
			`const [notes] = args;
			window.__qmJs = false;
			const links = [
				['qm-https', 'https://example.org/qm-e2e?x=1', '_blank'],
				['qm-file', 'file://' + notes, '_blank'],
				['qm-js', 'javascript:window.__qmJs=true', '_blank'],
				['qm-plain', 'https://example.org/plain', ''],
				['qm-ctrl', 'https://example.org/ctrl', '']
			];
			const box = document.createElement('div');
			box.style.cssText = 'position:fixed;top:0;left:0;z-index:99999;background:#fff';
			for (const [id, href, target] of links) {
				const link = document.createElement('a');
				Object.assign(link, { id, href, textContent: id });
				if (target) link.target = target;
				link.style.cssText = 'display:block;padding:4px';
				box.append(link);
			}
			document.body.append(box);`,
			notes
		);
		const before = await host.driver.getCurrentUrl();
		for (const id of ['qm-https', 'qm-file', 'qm-js', 'qm-plain'])
			await host.driver.findElement(By.id(id)).click();
		const ctrl = await host.driver.findElement(By.id('qm-ctrl'));
		await host.driver.actions().keyDown(Key.CONTROL).click(ctrl).keyUp(Key.CONTROL).perform();

		await waitFor('the system handler', () => (opened().length > 0 ? true : undefined), 5_000);
		await sleep(500);
		expect(opened()).toEqual(['https://example.org/qm-e2e?x=1']);
		expect(await host.driver.getCurrentUrl()).toBe(before);
		expect(await page('return window.__qmJs;')).toBe(false);
		expect(await host.driver.getAllWindowHandles()).toHaveLength(1);
	});
});

describe('desktop services', () => {
	it('shows a folder in the system handler; a file is refused', async () => {
		const before = opened().length;
		const answers = await page<unknown[]>(
			`const [folder, file] = args;
			const settle = (promise) => promise.then((value) => ({ value }), (error) => ({ error }));
			return [
				await settle(window.__QM_SHELL__.invoke('plugin:opener|open_path', { path: folder })),
				await settle(window.__QM_SHELL__.invoke('plugin:opener|open_path', { path: file }))
			];`,
			packs,
			join(packs, 'notes.txt')
		);
		expect(answers).toEqual([
			{ value: null },
			{ error: `not a folder: ${join(packs, 'notes.txt')} (only folders are opened)` }
		]);
		await waitFor('the folder in the handler', () => (opened().length > before ? true : undefined), 5_000);
		// The shell hands over a file: URI; GIO gives a local folder to the handler as its path.
		expect(opened().slice(before)).toEqual([packs]);
	});

	it('answers the native save dialog with the chosen path, and null when cancelled', async () => {
		const run = promisify(execFile);
		const saveAs = (title: string) =>
			page<unknown>(
				`return await window.__QM_SHELL__.invoke('plugin:dialog|save', {
					title: args[0], defaultPath: args[1], filters: [{ name: 'ZIP archive', extensions: ['zip'] }] });`,
				title,
				join(packs, 'game.zip')
			);
		// The dialog is a window of the host's own; keys go to it as a user would type them. A dialog
		// that is mapped but not yet taking keys (a loaded machine) gets the key again.
		const find = async (title: string) => {
			const { stdout } = await run('xdotool', ['search', '--name', `^${title}$`], { env: harness.env }).catch(
				() => ({ stdout: '' })
			);
			return stdout.trim().split('\n')[0] || undefined;
		};
		const answer = async (title: string, key: string) => {
			await waitFor(`the dialog "${title}"`, () => find(title));
			for (let attempt = 0; attempt < 10; attempt++) {
				const id = await find(title);
				if (!id) return;
				await sleep(300);
				await run('xdotool', ['windowfocus', '--sync', id], { env: harness.env }).catch(() => undefined);
				await run('xdotool', ['key', '--window', id, key], { env: harness.env }).catch(() => undefined);
				const end = Date.now() + 1500;
				while (Date.now() < end && (await find(title))) await sleep(100);
			}
		};
		const [chosen] = await Promise.all([saveAs('Export game'), answer('Export game', 'Return')]);
		expect(chosen).toBe(join(packs, 'game.zip'));
		const [cancelled] = await Promise.all([saveAs('Export again'), answer('Export again', 'Escape')]);
		expect(cancelled).toBeNull();
	});
});

describe('process', () => {
	it('a write interrupted by killing the host leaves the old or the new file, never a part', async () => {
		const size = 16 * 1024 * 1024;
		const folder = join(harness.appLocalData(), 'projects', 'crash');
		mkdirSync(folder, { recursive: true });
		const path = join(folder, 'story.bin');
		writeFileSync(path, Buffer.alloc(size, 0x41));
		// The page keeps replacing the file with all-"B" and all-"A" contents until the host dies.
		await host.driver.executeScript(
			`const [path, size] = arguments;
			const url = '/__bridge/write_file?path=' + encodeURIComponent(path);
			const contents = [new Uint8Array(size).fill(0x42), new Uint8Array(size).fill(0x41)];
			(async () => { for (let i = 0; ; i++) await fetch(url, { method: 'POST', body: contents[i % 2] }); })();`,
			path,
			size
		);
		const pid = host.pid();
		const end = Date.now() + 20_000;
		let sawTemporary = false;
		while (!sawTemporary && Date.now() < end)
			sawTemporary = readdirSync(folder).some((name) => name.startsWith('.story.bin.qm-tmp-'));
		process.kill(pid, 'SIGKILL');
		await waitFor('the exit code', host.exitCode);
		host.stopDriver();
		expect(sawTemporary).toBe(true);

		const left = readFileSync(path);
		expect(left.length).toBe(size);
		expect([0x41, 0x42]).toContain(left[0]);
		expect(left.every((byte) => byte === left[0])).toBe(true);
	});

	it('restart ends this process and a new one holds the single-instance lock', async () => {
		host = await harness.start();
		await waitForBridge(host.driver);
		const lock = join(harness.folders.runtime, 'com.qm-maker.app-sim');
		const old = host.pid();
		expect(holdersOf(lock)).toEqual([old]);
		await host.driver.executeScript(`window.__QM_SHELL__.invoke('plugin:process|restart');`).catch(() => {});
		expect(await waitFor('the exit code', host.exitCode)).toBe(0);
		host.stopDriver();
		const [next] = await waitFor('a new lock holder', () => {
			const holders = holdersOf(lock).filter((pid) => pid !== old);
			return holders.length ? holders : undefined;
		});
		try {
			expect(realpathSync(`/proc/${next}/exe`)).toBe(realpathSync(hostBinary));
			// Someone else holds the lock: a non-blocking exclusive lock fails.
			expect(spawnSync('flock', ['-n', '-x', lock, 'true']).status).toBe(1);
		} finally {
			process.kill(next, 'SIGTERM');
		}
	});
});
