/**
 * The asset previews on the real host: a sound of the project's assets folder plays from its
 * preview button to its end (the desktop view's media element cannot read the asset scheme, so
 * the button fetches the bytes first), and a strip of the folder counts its frames, shows its first
 * frame at rest and plays under the pointer.
 */
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { pngFrom } from '../../scripts/lib/pixels.mjs';
import { pngPixel, toneWav } from './fixtures';
import { buildPageBundle } from './page-bundle';
import { loadPage, startHarness, waitFor, waitForHub, type Harness, type HostSession } from './harness';

let harness: Harness;
let host: HostSession;
let bundle: string;

const folder = 'qm_0a1b2c3e_previews';

beforeAll(async () => {
	[harness, bundle] = await Promise.all([
		startHarness(),
		buildPageBundle('host/e2e/pages/asset-previews.ts', 'qmAssetPreviewsPage')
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

describe('asset previews in the desktop web view', () => {
	it('a sound of the project plays from its button to its end; a strip counts its frames and plays under the pointer', async () => {
		const assets = join(harness.appLocalData(), 'projects', folder, 'assets');
		mkdirSync(assets, { recursive: true });
		writeFileSync(join(assets, 'sön 1.wav'), toneWav(0.4));
		// Four 8 px frames of four colours.
		const frameColour = (frame: number) => [frame * 60, 80, 160];
		writeFileSync(
			join(assets, 'strip.png'),
			pngFrom(32, 8, (x: number) => [...frameColour(Math.floor(x / 8)), 255])
		);
		const driver = host.driver;
		await driver.executeScript(
			'window.qmAssetPreviews.show(arguments[0], arguments[1], arguments[2]);',
			folder,
			'sön 1.wav',
			'strip.png'
		);
		const strip = await waitFor(
			'the strip',
			async () =>
				(await driver.findElements(By.css('[data-testid="animation-strip-preview"][data-frames="4"]')))[0]
		);
		// What the strip shows: the middle of its box in the window's own pixels (the driver's shots
		// of a single element come out black here, so the window's shot is read at the box).
		const shown = async () => {
			const box = await strip.getRect();
			const shot = Buffer.from(await driver.takeScreenshot(), 'base64');
			return pngPixel(shot, Math.floor(box.x + box.width / 2), Math.floor(box.y + box.height / 2));
		};
		expect(await strip.getAttribute('data-frame')).toBe('0');
		await waitFor('the first frame drawn', async () =>
			(await shown()).join() === frameColour(0).join() ? true : undefined
		);

		const play = await driver.findElement(By.css('button[aria-label="Play audio preview"]'));
		await driver.actions({ async: true }).move({ origin: play }).perform();
		await waitFor('the strip playing under the pointer', async () =>
			(await strip.getAttribute('data-frame')) !== '0' ? true : undefined
		);
		await play.click();
		await waitFor('the sound playing', async () =>
			(await play.getAttribute('data-state')) === 'playing' ? true : undefined
		);
		expect(await play.getAttribute('aria-label')).toBe('Pause audio preview');
		// A 0.4 s sound ends by itself, and the button is ready to play it again.
		await waitFor(
			'the sound ended',
			async () => ((await play.getAttribute('data-state')) === 'stopped' ? true : undefined),
			10_000
		);
		expect(await play.getAttribute('aria-label')).toBe('Play audio preview');

		// The click swapped the icon under the pointer, so the view sends no leave event: off the
		// container the strip still goes back to its first frame and stays there.
		await driver.actions({ async: true }).move({ x: 500, y: 500 }).perform();
		await waitFor('the strip at rest', async () =>
			(await strip.getAttribute('data-frame')) === '0' ? true : undefined
		);
		expect(await shown()).toEqual(frameColour(0));
		await new Promise((settle) => setTimeout(settle, 300));
		expect(await strip.getAttribute('data-frame')).toBe('0');
	});
});
