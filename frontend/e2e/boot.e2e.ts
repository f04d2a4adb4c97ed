import { gunzipSync } from 'node:zlib';
import type { IncomingMessage, ServerResponse } from 'node:http';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startSession, type E2eSession } from './browser';

/**
 * The analytics service is a local stand-in under /ingest of the test server, and the public
 * values the page boots with are swapped per test by answering /_app/env.js.
 */
let session: E2eSession;
let env: Record<string, string> | null = null;
const received: { path: string; events: Record<string, unknown>[] }[] = [];
const token = 'phc_' + 'x'.repeat(43);

async function body(req: IncomingMessage): Promise<Buffer> {
	const chunks: Buffer[] = [];
	for await (const chunk of req) chunks.push(chunk as Buffer);
	return Buffer.concat(chunks);
}

function decodeEvents(url: URL, raw: Buffer): Record<string, unknown>[] {
	if (raw.length === 0) return [];
	let text: string;
	if (url.searchParams.get('compression') === 'gzip-js') text = gunzipSync(raw).toString('utf8');
	else {
		text = raw.toString('utf8');
		if (text.startsWith('data='))
			text = Buffer.from(decodeURIComponent(text.slice(5)), 'base64').toString('utf8');
	}
	try {
		const parsed = JSON.parse(text);
		const list = Array.isArray(parsed) ? parsed : (parsed.batch ?? [parsed]);
		return list.filter((item: unknown) => item && typeof item === 'object');
	} catch {
		return [];
	}
}

async function handle(req: IncomingMessage, res: ServerResponse): Promise<boolean> {
	const url = new URL(req.url ?? '/', 'http://127.0.0.1');
	if (url.pathname === '/_app/env.js' && env) {
		res.writeHead(200, { 'content-type': 'text/javascript' });
		res.end('export const env=' + JSON.stringify(env));
		return true;
	}
	if (url.pathname.startsWith('/ingest/')) {
		const events = req.method === 'POST' ? decodeEvents(url, await body(req)) : [];
		received.push({ path: url.pathname, events });
		const js = url.pathname.endsWith('.js');
		res.writeHead(200, { 'content-type': js ? 'text/javascript' : 'application/json' });
		res.end(js ? '' : '{}');
		return true;
	}
	return false;
}

// Look like a person's browser: analytics drops events from agents that look like bots (headless,
// automated).
const userAgent =
	'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/156.0.0.0 Safari/537.36';

async function bootPage(options: { bridge: boolean }) {
	const context = await session.browser.newContext({ userAgent });
	await context.addInitScript(() => {
		Object.defineProperty(Navigator.prototype, 'webdriver', { get: () => false });
		Object.defineProperty(Navigator.prototype, 'userAgentData', { get: () => undefined });
	});
	if (options.bridge) {
		await context.addInitScript(() => {
			const calls: string[] = [];
			Object.assign(window, {
				bridgeCalls: calls,
				__QM_SHELL__: {
					invoke: async (command: string) => {
						calls.push(command);
						if (command === 'plugin:app|version') return '0.25.0';
						throw new Error('no such command');
					},
					listen: async () => () => {}
				}
			});
		});
	}
	const page = await context.newPage();
	const requests: string[] = [];
	page.on('request', (request) => requests.push(request.url()));
	await page.goto(session.baseUrl + '/');
	await page.getByTestId('editor-home').waitFor();
	return { context, page, requests };
}

async function superPropertiesSent(): Promise<unknown[]> {
	const props = received.flatMap((r) =>
		r.events.map((e) => e.properties as Record<string, unknown> | undefined)
	);
	return props
		.filter((p): p is Record<string, unknown> => !!p && 'app_version' in p)
		.map((p) => ({ build_type: p.build_type, app_version: p.app_version }));
}

beforeAll(async () => {
	session = await startSession(undefined, handle);
});
afterAll(async () => {
	await session?.close();
});
beforeEach(() => {
	received.length = 0;
	env = null;
});

describe('start-up with analytics configured (local stand-in)', () => {
	it.each([
		{ where: 'a plain browser', bridge: false, version: null },
		{ where: 'the desktop shell', bridge: true, version: '0.25.0' }
	])('in $where every event carries the build type and app_version $version', async ({ bridge, version }) => {
		env = {
			PUBLIC_POSTHOG_HOST: session.baseUrl + '/ingest',
			PUBLIC_POSTHOG_PROJECT_TOKEN: token,
			PUBLIC_STANDALONE_GAME_CONTAINER: 'FALSE'
		};
		const { context, page, requests } = await bootPage({ bridge });
		await expect.poll(superPropertiesSent, { timeout: 15_000 }).not.toEqual([]);
		const sent = await superPropertiesSent();
		expect(new Set(sent.map((p) => JSON.stringify(p)))).toEqual(
			new Set([JSON.stringify({ build_type: 'production', app_version: version })])
		);
		if (bridge)
			// The hub asks the shell for its projects folder too; the application is asked only its version.
			expect(
				new Set(
					(await page.evaluate(() => (window as unknown as { bridgeCalls: string[] }).bridgeCalls)).filter(
						(c) => c.startsWith('plugin:app|')
					)
				)
			).toEqual(new Set(['plugin:app|version']));
		expect(requests.filter((url) => !url.startsWith(session.baseUrl))).toEqual([]);
		await context.close();
	});
});

describe("start-up with the build's empty settings", () => {
	it('starts no analytics or error reporting and sends nothing', async () => {
		const { context, page, requests } = await bootPage({ bridge: false });
		await page.waitForTimeout(1_500);
		expect(requests.filter((url) => !url.startsWith(session.baseUrl))).toEqual([]);
		// Only the page's own files are fetched.
		const own = ['/', '/favicon-32x32.png', '/favicon-16x16.png', '/logo-dark-ink.svg'];
		const paths = requests.map((url) => new URL(url).pathname);
		expect(paths.filter((p) => !p.startsWith('/_app/') && !own.includes(p))).toEqual([]);
		// The stand-in's own log is not checked here: an earlier test's page may still flush its
		// events while closing. This page's requests are the ones that count.
		expect(paths.filter((p) => p.startsWith('/ingest'))).toEqual([]);
		const storage = await page.evaluate(() => Object.keys(localStorage));
		expect(storage.filter((key) => key.startsWith('ph_'))).toEqual([]);
		await context.close();
	});
});
