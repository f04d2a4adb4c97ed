/**
 * The asset library on the real host: a strip cut from a project image read through the asset
 * scheme (the canvas it is drawn on must stay readable), uploads with non-ASCII names written
 * through the page bridge, a sound's bytes fetched from the asset scheme, and the typing-sound
 * preview decoding and playing a project sound on the page's audio context.
 */
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { pngFrom } from '../../scripts/lib/pixels.mjs';
import { toneWav } from './fixtures';
import { buildPageBundle } from './page-bundle';
import { inPage, loadPage, startHarness, waitForHub, type Harness, type HostSession } from './harness';

let harness: Harness;
let host: HostSession;
let bundle: string;

const folder = 'qm_0a1b2c3d_assets';
const frame = 8;
/** Each 8 px frame of the 4 x 3 test sheet is one colour made from its cell. */
const cellColour = (col: number, row: number) => [40 + col * 60, 30 + row * 90, 200, 255];
const sheetPng = () =>
	pngFrom(4 * frame, 3 * frame, (x: number, y: number) =>
		cellColour(Math.floor(x / frame), Math.floor(y / frame))
	);

beforeAll(async () => {
	[harness, bundle] = await Promise.all([
		startHarness(),
		buildPageBundle('host/e2e/pages/asset-library.ts', 'qmAssetLibraryPage')
	]);
	host = await harness.start();
	await loadPage(host.driver, 'qm://localhost/editor');
	await waitForHub(host.driver);
	await host.driver.executeScript(bundle);
});

afterAll(async () => {
	await host?.quit();
	await harness?.close();
});

const assetsDir = () => join(harness.appLocalData(), 'projects', folder, 'assets');
const page = <T>(body: string, ...args: unknown[]) => inPage<T>(host.driver, body, ...args);

describe('the asset scheme in the desktop web view', () => {
	it('cuts a readable strip from "été #1.png" in the project\'s assets folder', async () => {
		mkdirSync(assetsDir(), { recursive: true });
		writeFileSync(join(assetsDir(), 'été #1.png'), sheetPng());
		const result = await page<Record<string, unknown>>(
			`const [folder, frame] = args;
			const lib = window.qmAssetLibrary;
			const url = await lib.loadAssetUrl('été #1.png', folder);
			const strip = await lib.buildAnimationStrip(url, frame, frame, 3, 1, 0, 1);
			const column = await lib.buildAnimationStrip(url, frame, frame, 2, 0, 2, 2);
			return {
				url,
				listed: await lib.listAssetFiles(folder),
				type: strip.type,
				row: await lib.frameColours(strip, frame),
				column: await lib.frameColours(column, frame)
			};`,
			folder,
			frame
		);
		expect(result.url).toBe('asset://localhost/' + encodeURIComponent(join(assetsDir(), 'été #1.png')));
		expect(result.listed).toEqual(['été #1.png']);
		expect(result.type).toBe('image/png');
		expect(result.row).toEqual([0, 1, 2, 3].map((col) => cellColour(col, 1)));
		expect(result.column).toEqual([0, 1, 2].map((row) => cellColour(2, row)));
	});

	it('uploads "été #1.png" under its encoded name and cuts a strip from the stored file', async () => {
		const result = await page<Record<string, unknown>>(
			`const [folder, frame, bytes] = args;
			const lib = window.qmAssetLibrary;
			const file = new File([new Uint8Array(bytes)], 'été #1.png', { type: 'image/png' });
			const reference = await lib.uploadAsset(folder, file);
			const url = await lib.loadAssetUrl(reference, folder);
			const strip = await lib.buildAnimationStrip(url, frame, frame, 0, 2, 3, 2);
			return { reference, listed: await lib.listAssetFiles(folder), colours: await lib.frameColours(strip, frame) };`,
			folder,
			frame,
			[...sheetPng()]
		);
		expect(result.reference).toMatch(/^asset-[a-z0-9]+-%C3%A9t%C3%A9-%231\.png$/);
		expect((result.listed as string[]).sort()).toEqual([result.reference, 'été #1.png'].sort());
		expect(readdirSync(assetsDir())).toContain(result.reference);
		expect(readFileSync(join(assetsDir(), result.reference as string))).toEqual(sheetPng());
		expect(result.colours).toEqual([0, 1, 2, 3].map((col) => cellColour(col, 2)));
	});

	it("fetches an uploaded sound's bytes through its asset URL", async () => {
		const wav = toneWav(0.1);
		const result = await page<Record<string, unknown>>(
			`const [folder, bytes] = args;
			const lib = window.qmAssetLibrary;
			const reference = await lib.uploadAsset(folder, new File([new Uint8Array(bytes)], 'sön 100%.wav'));
			const url = await lib.loadAssetUrl(reference, folder);
			const response = await fetch(url);
			const back = new Uint8Array(await response.arrayBuffer());
			return { reference, status: response.status, type: response.headers.get('content-type'), bytes: Array.from(back) };`,
			folder,
			[...wav]
		);
		expect(result.reference).toMatch(/^asset-[a-z0-9]+-s%C3%B6n-100%25\.wav$/);
		expect([result.status, result.type]).toEqual([200, 'audio/wav']);
		expect(Buffer.from(result.bytes as number[])).toEqual(wav);
	});

	it("plays the typing-sound preview of a project sound, decoded by the page's audio context", async () => {
		mkdirSync(assetsDir(), { recursive: true });
		writeFileSync(join(assetsDir(), 'blip.wav'), toneWav(0.25));
		const result = await page<Record<string, unknown>>(
			`const [folder] = args;
			return window.qmAssetLibrary.playTypingPreview(folder, 'blip.wav', 'abcdef');`,
			folder
		);
		// Every second sounding character of "abcdef" plays.
		expect(result).toMatchObject({ started: 3, sawPlaying: true, playingAtEnd: false });
		expect(result.decodedSeconds as number).toBeCloseTo(0.25, 2);
	});
});
