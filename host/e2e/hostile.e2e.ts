import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { inPage, startHarness, waitForBridge, type Harness, type HostSession } from './harness';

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
