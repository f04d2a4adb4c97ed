import { execFileSync, spawn } from 'node:child_process';
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { connect, type Socket } from 'node:net';
import { join } from 'node:path';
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

// Page script is not trusted: what it sends over the byte path and the calls must neither end nor
// stall the host.

let harness: Harness;
let host: HostSession;
const page = <T>(body: string, ...args: unknown[]) => inPage<T>(host.driver, body, ...args);

beforeAll(async () => {
	harness = await startHarness();
	host = await harness.start();

	await waitForBridge(host.driver);
});

afterAll(async () => {
	await host?.quit();
	await harness?.close();
});

describe('request bodies of the byte path', () => {
	it('writes every kind of body the page can send, and refuses a forbidden path without reading it', async () => {
		const dir = harness.folders.home;
		const answers = await page<Record<string, { status: number; text: string }>>(
			`
			const [dir] = args;
			const file = new File(['file body'], 'f.txt', { type: 'text/plain' });
			const form = new FormData();
			form.append('upload', new File(['form body'], 'g.txt'));
			const bodies = {
				blob: new Blob(['blob body']),
				file,
				form,
				buffer: new TextEncoder().encode('buffer body').buffer,
				typed: new TextEncoder().encode('typed body'),
				text: 'text body'
			};
			const answers = {};
			const send = async (path, body) => {
				const response = await fetch('/__bridge/write_file?path=' + encodeURIComponent(path), { method: 'POST', body });
				return { status: response.status, text: await response.text() };
			};
			for (const [name, body] of Object.entries(bodies)) answers[name] = await send(dir + '/' + name + '.bin', body);
			answers.forbidden = await send('/etc/qm-forbidden', new Blob(['x']));
			answers.after = { status: 200, text: await window.__QM_SHELL__.invoke('plugin:app|version') };
			return answers;`,
			dir
		);
		for (const name of ['blob', 'file', 'form', 'buffer', 'typed', 'text'])
			expect(answers[name], name).toEqual({ status: 200, text: '' });
		const read = (name: string) => readFileSync(join(dir, `${name}.bin`), 'utf8');
		expect(read('blob')).toBe('blob body');
		expect(read('file')).toBe('file body');
		expect(read('form')).toContain('form body'); // the multipart text, as the page sent it
		expect(read('buffer')).toBe('buffer body');
		expect(read('typed')).toBe('typed body');
		expect(read('text')).toBe('text body');
		expect(answers.forbidden).toEqual({ status: 403, text: 'forbidden path: /etc/qm-forbidden' });
		expect(answers.after.text).toBe('0.25.0');
		expect(host.exitCode()).toBeUndefined();
	});
});

describe('bodies the host cannot read', () => {
	// WebKit cannot hand a body that refers to a blob to the scheme handler. Only the top page's
	// guard turns such bodies into bytes; from anywhere else they are refused before the host
	// touches them, and the file they aimed at keeps its content.
	it.each(['worker fetch', 'frame fetch', 'frame XMLHttpRequest'])(
		'Blob, File and FormData bodies by %s are refused, and nothing is written',
		async (context) => {
			const dir = harness.folders.home;
			const kinds = ['blob', 'file', 'form'];
			const target = (kind: string) => join(dir, `${context.replaceAll(' ', '-')}-${kind}.txt`);
			for (const kind of kinds) writeFileSync(target(kind), 'original content');
			const answers = await page<Record<string, unknown>>(
				`
				const [context, targets] = args;
				const maker = \`(kind, G) =>
					kind === 'blob' ? new G.Blob(['blob body'])
					: kind === 'file' ? new G.File(['file body'], 'f.txt', { type: 'text/plain' })
					: (() => { const form = new G.FormData(); form.append('upload', new G.File(['form body'], 'g.txt')); return form; })()\`;
				const url = (path) => location.origin + '/__bridge/write_file?path=' + encodeURIComponent(path);
				const answers = {};
				if (context === 'worker fetch') {
					const source = 'const make = ' + maker + ';' +
						"onmessage = async (e) => { try { const r = await fetch(e.data.url, { method: 'POST', body: make(e.data.kind, self) }); postMessage({ status: r.status, text: await r.text() }); } catch (error) { postMessage({ error: String(error) }); } };";
					const worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
					for (const [kind, path] of Object.entries(targets))
						answers[kind] = await new Promise((done) => {
							worker.onmessage = (e) => done(e.data);
							worker.postMessage({ url: url(path), kind });
						});
					worker.terminate();
					return answers;
				}
				const frame = document.createElement('iframe');
				document.body.append(frame);
				const G = frame.contentWindow;
				const make = (0, eval)(maker);
				for (const [kind, path] of Object.entries(targets)) {
					const body = make(kind, G);
					if (context === 'frame fetch') {
						const r = await G.fetch(url(path), { method: 'POST', body });
						answers[kind] = { status: r.status, text: await r.text() };
					} else {
						answers[kind] = await new Promise((done) => {
							const request = new G.XMLHttpRequest();
							request.open('POST', url(path));
							request.onload = () => done({ status: request.status, text: request.responseText });
							request.onerror = () => done({ error: 'network error' });
							request.send(body);
						});
					}
				}
				frame.remove();
				return answers;`,
				context,
				Object.fromEntries(kinds.map((kind) => [kind, target(kind)]))
			);
			for (const kind of kinds) {
				const answer = answers[kind] as { status: number; text: string };
				expect(answer.status, kind).toBe(400);
				expect(answer.text, kind).toMatch(/^write_file takes its body only/);
				expect(readFileSync(target(kind), 'utf8'), kind).toBe('original content');
			}
			expect(readdirSync(dir).filter((name) => name.includes('.qm-tmp'))).toEqual([]);
			expect(await page('return await window.__QM_SHELL__.invoke("plugin:app|version");')).toBe('0.25.0');
			expect(host.exitCode()).toBeUndefined();
		}
	);
});

describe('file operations on things that are not regular files', () => {
	it('refuses named pipes at once, and every later call is still answered', async () => {
		const pipes = [1, 2, 3, 4, 5].map((n) => join(harness.folders.home, `pipe-${n}`));
		for (const pipe of pipes) execFileSync('mkfifo', [pipe]);
		const answers = await page<unknown[]>(
			`
			const [pipes, home] = args;
			const shell = window.__QM_SHELL__;
			const settle = (promise) => promise.then((value) => ({ value }), (error) => ({ error: String(error) }));
			const reads = await Promise.all(pipes.map((path) => settle(shell.invoke('plugin:fs|read_text_file', { path }))));
			const bytes = await fetch('/__bridge/read_file?path=' + encodeURIComponent(pipes[0])).then((r) => r.status);
			const after = await settle(shell.invoke('plugin:fs|exists', { path: home }));
			return [...reads, bytes, after];`,
			pipes,
			harness.folders.home
		);
		for (const answer of answers.slice(0, 5))
			expect((answer as { error: string }).error).toMatch(/not a regular file/);
		expect(answers[5]).toBe(500);
		expect(answers[6]).toEqual({ value: true });
	});
});

/** A second launch of the program outside the driver: its exit code and standard error. */
function launchAgain(args: string[]): Promise<{ code: number | null; stderr: string }> {
	const child = spawn(hostBinary, args, {
		env: harness.env,
		cwd: harness.folders.home,
		stdio: ['ignore', 'ignore', 'pipe']
	});
	let stderr = '';
	child.stderr!.on('data', (data: Buffer) => (stderr += data.toString()));
	const stop = setTimeout(() => child.kill('SIGKILL'), 10_000);
	return new Promise((done) =>
		child.once('exit', (code) => {
			clearTimeout(stop);
			done({ code, stderr });
		})
	);
}

describe('the hand-over socket', () => {
	it('serves a launch past stalled peers, and a launch whose frame is refused fails', async () => {
		await page(`
			window.__qmPacks = [];
			await window.__QM_SHELL__.listen('qmpack-open-request', (paths) => window.__qmPacks.push(paths));`);
		const socketPath = join(harness.folders.runtime, 'com.qm-maker.app-sic');
		const stalled: Socket[] = [];
		for (let i = 0; i < 8; i++) {
			const peer = connect(socketPath);
			await new Promise((done) => peer.once('connect', done));
			// "QMHO" and half of the data code: never finished.
			peer.write(Buffer.from([0x51, 0x4d, 0x48, 0x4f, 0x06]));
			stalled.push(peer);
		}
		const served = await launchAgain(['late.qmpack']);
		expect(served.code).toBe(0);
		await waitFor(
			'the pack',
			async () => ((await page<unknown[]>('return window.__qmPacks;')).length ? true : undefined),
			5_000
		);
		expect(await page('return window.__qmPacks;')).toEqual([['late.qmpack']]);

		// Eleven arguments of 100 KiB: one argument may not be longer than 128 KiB.
		const refused = await launchAgain(
			Array.from({ length: 11 }, (_, i) => `${i}${'x'.repeat(100 * 1024)}.qmpack`)
		);
		expect(refused.code).toBe(1);
		expect(refused.stderr).toContain('the running instance did not take');
		expect(host.stderr()).toContain('[single-instance] refused a hand-over: its text is over 1 MiB');
		for (const peer of stalled) peer.destroy();
		expect(await page('return window.__qmPacks.length;')).toBe(1);
	});
});

describe('closing the window', () => {
	it('during slow file work ends the program cleanly', async () => {
		const dir = harness.folders.home;
		// Large writes still running on the workers when the window goes.
		await page(
			`
			const [dir] = args;
			const text = 'x'.repeat(16 * 1024 * 1024);
			for (let i = 0; i < 4; i++)
				window.__QM_SHELL__.invoke('plugin:fs|write_text_file', { path: dir + '/big-' + i + '.txt', contents: text }).catch(() => {});
			await new Promise((done) => setTimeout(done, 50));`,
			dir
		);
		await host.driver.close().catch(() => undefined);
		const code = await waitFor('the program to end', () => host.exitCode(), 20_000).catch((error) => {
			throw new Error(`${error}\n${host.stderr()}`);
		});
		expect(code).toBe(0);
		expect(host.stderr()).not.toMatch(/CRITICAL|Segmentation|Aborted|fatal error/);
	});
});
