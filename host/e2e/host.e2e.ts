import { mkdirSync, writeFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { loadPage, startHarness, waitFor, type Harness, type HostSession } from './harness';
import { assetUrl, solidPng, toneWav } from './fixtures';

const origin = 'qm://localhost';

let harness: Harness;
let host: HostSession;
/** Whether the program under test serves a front end (a build without one answers 503). */
let hasFrontEnd = false;

/** Runs an async function body in the page and returns its result. */
async function inPage<T>(body: string, ...args: unknown[]): Promise<T> {
	return host.driver.executeAsyncScript<T>(
		`const done = arguments[arguments.length - 1];
		 (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))
		   .then(done, (error) => done({ error: String(error) }));`,
		...args
	);
}

async function booted(): Promise<boolean> {
	return inPage<boolean>(`return Object.keys(window).some((key) => key.startsWith('__sveltekit_'));`);
}

beforeAll(async () => {
	harness = await startHarness();
	host = await harness.start();
	await waitFor('the first page', async () =>
		(await host.driver.getCurrentUrl()).startsWith(origin) ? true : undefined
	);
	await waitFor('the page to load', async () =>
		(await inPage<string>('return document.readyState;')) === 'complete' ? true : undefined
	);
	hasFrontEnd = !(await inPage<string>('return document.body.innerText;')).includes('has no front end');
});

afterAll(async () => {
	await host?.quit();
	await harness?.close();
});

describe('window "main"', () => {
	it('opens centred with an inner size of 1280x800 that cannot shrink below 1024x611', async () => {
		// The start page is the application scheme's root (the front end may redirect within it).
		expect(await host.driver.getCurrentUrl()).toMatch(/^qm:\/\/localhost\//);
		const window = await harness.xWindow('QM Maker');
		expect(window).toEqual({ width: 1280, height: 800, x: 160, y: 100 });
		expect(await inPage('return [innerWidth, innerHeight];')).toEqual([1280, 800]);

		await host.driver.manage().window().setRect({ width: 600, height: 400 });
		// The driver may answer before the X server has the new size: wait for the window to change.
		const small = await waitFor('the window resized', async () => {
			const now = await harness.xWindow('QM Maker');
			return now.width !== 1280 || now.height !== 800 ? now : undefined;
		});
		expect([small.width, small.height]).toEqual([1024, 611]);
		await host.driver.manage().window().setRect({ width: 1280, height: 800 });
		await waitFor('the size back', async () =>
			(await harness.xWindow('QM Maker')).width === 1280 ? true : undefined
		);
	});

	it('is a secure context with crypto.randomUUID, IndexedDB and origin-private files kept in the XDG data folder', async () => {
		const result = await inPage<Record<string, unknown>>(`
			const root = await navigator.storage.getDirectory();
			const handle = await root.getFileHandle('probe.txt', { create: true });
			const writable = await handle.createWritable();
			await writable.write('kept');
			await writable.close();
			localStorage.setItem('qm-e2e', 'kept');
			const db = await new Promise((ok, fail) => {
				const open = indexedDB.open('qm-e2e', 1);
				open.onupgradeneeded = () => open.result.createObjectStore('s');
				open.onsuccess = () => ok(open.result);
				open.onerror = () => fail(open.error);
			});
			db.close();
			return {
				secure: isSecureContext,
				uuid: crypto.randomUUID(),
				opfs: await (await handle.getFile()).text()
			};`);
		expect(result).toMatchObject({ secure: true, opfs: 'kept' });
		expect(result.uuid).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
		const webdata = join(harness.appLocalData(), 'webdata');
		await waitFor('web data on disk', () =>
			['storage', 'localstorage', 'databases/indexeddb'].every((dir) => existsSync(join(webdata, dir)))
				? true
				: undefined
		);
	});
});

describe('the front end on the application scheme', () => {
	it('boots under the content security policy: the hashed boot script runs, an injected one is refused', async (context) => {
		if (!hasFrontEnd) context.skip();
		await loadPage(host.driver, origin + '/');
		await waitFor('the boot script', async () => ((await booted()) ? true : undefined));
		// The client started from the boot script has mounted the application beside it.
		await waitFor('the mounted application', async () =>
			(await inPage<boolean>(
				`return [...(document.querySelector('body > div')?.children ?? [])].some((e) => e.tagName !== 'SCRIPT');`
			))
				? true
				: undefined
		);
		const injected = await inPage<{ ran: boolean; violations: string[] }>(`
			const violations = [];
			document.addEventListener('securitypolicyviolation', (event) =>
				violations.push(event.effectiveDirective + ' ' + event.blockedURI));
			const script = document.createElement('script');
			script.textContent = 'window.__qmInjected = true;';
			document.body.append(script);
			await new Promise((done) => setTimeout(done, 200));
			return { ran: window.__qmInjected === true, violations };`);
		expect(injected).toEqual({ ran: false, violations: ['script-src-elem inline'] });
	});

	it('serves the packed standalone player as a ZIP archive, not the single page', async (context) => {
		if (!hasFrontEnd) context.skip();
		const archive = await inPage<{ status: number; type: string | null; head: number[]; size: number }>(`
			const response = await fetch('/game-container.zip');
			const bytes = new Uint8Array(await response.arrayBuffer());
			return {
				status: response.status,
				type: response.headers.get('content-type'),
				head: Array.from(bytes.slice(0, 4)),
				size: bytes.length
			};`);
		// "PK\x03\x04": a ZIP file's first entry.
		expect(archive).toMatchObject({ status: 200, type: 'application/zip', head: [0x50, 0x4b, 3, 4] });
		expect(archive.size).toBeGreaterThan(100_000);
	});

	it('answers a deep route with the single page', async (context) => {
		if (!hasFrontEnd) context.skip();
		// The page's start-up script (the one that imports the application), among its inline scripts.
		const page =
			"return Array.from(document.querySelectorAll('script'), (s) => s.outerHTML).find((s) => s.includes('import('));";
		await loadPage(host.driver, origin + '/');
		const bootScript = await inPage<string>(page);
		expect(bootScript).toContain('import(');
		await loadPage(host.driver, origin + '/editor/qm_x_y/maps/abc');
		await waitFor('the boot script', async () => ((await booted()) ? true : undefined));
		expect(await inPage('return location.pathname;')).toBe('/editor/qm_x_y/maps/abc');
		expect(await inPage<string>(page)).toBe(bootScript);
		await loadPage(host.driver, origin + '/');
	});
});

describe('the asset scheme', () => {
	it('serves an image inside the application-local-data folder for a canvas, and refuses one outside', async () => {
		const assets = join(harness.appLocalData(), 'projects', 'p1', 'assets');
		mkdirSync(assets, { recursive: true });
		// A stored reference is URI-encoded, so "%" in a file name must survive the URL.
		const inside = join(assets, 'img-1 50%.png');
		writeFileSync(inside, solidPng(4, 4, [200, 30, 40, 255]));
		const outside = join(harness.folders.home, 'outside.png');
		writeFileSync(outside, solidPng(4, 4, [0, 0, 0, 255]));
		const result = await inPage<Record<string, unknown>>(
			`const [inside, outside] = args;
			const load = (src) => new Promise((done) => {
				const image = new Image();
				image.crossOrigin = 'anonymous';
				image.onload = () => {
					const canvas = document.createElement('canvas');
					canvas.width = canvas.height = 4;
					const context = canvas.getContext('2d');
					context.drawImage(image, 0, 0);
					done(Array.from(context.getImageData(1, 1, 1, 1).data));
				};
				image.onerror = () => done('error');
				image.src = src;
			});
			const response = await fetch(outside);
			return {
				inside: await load(inside),
				outside: await load(outside),
				outsideStatus: response.status,
				insideType: (await fetch(inside)).headers.get('content-type')
			};`,
			assetUrl(inside),
			assetUrl(outside)
		);
		expect(result).toEqual({
			inside: [200, 30, 40, 255],
			outside: 'error',
			outsideStatus: 403,
			insideType: 'image/png'
		});
	});

	it('delivers a sound that decodes through Web Audio and plays without a user gesture', async () => {
		const sound = join(harness.appLocalData(), 'projects', 'p1', 'assets', 'tone.wav');
		writeFileSync(sound, toneWav(0.5));
		const result = await inPage<Record<string, unknown>>(
			`const bytes = await (await fetch(args[0])).arrayBuffer();
			const audio = new AudioContext();
			const buffer = await audio.decodeAudioData(bytes);
			const source = audio.createBufferSource();
			source.buffer = buffer;
			source.connect(audio.destination);
			source.start();
			const until = performance.now() + 3000;
			while (audio.state !== 'running' && performance.now() < until) await new Promise((r) => setTimeout(r, 20));
			const state = audio.state;
			await audio.close();
			return { duration: Math.round(buffer.duration * 100) / 100, channels: buffer.numberOfChannels, state };`,
			assetUrl(sound)
		);
		expect(result).toEqual({ duration: 0.5, channels: 1, state: 'running' });
	});
});

describe('closing', () => {
	// WebKitWebDriver holds one session at a time, so this closes the program the other tests used.
	it('closing window "main" ends the program with exit code 0', async () => {
		await host.driver.close();
		expect(await waitFor('the exit code', host.exitCode)).toBe(0);
	});
});
