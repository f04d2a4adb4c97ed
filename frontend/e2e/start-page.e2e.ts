import { readdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { buildRoot, startSession, type E2eSession } from './browser';

let session: E2eSession;
beforeAll(async () => {
	session = await startSession();
});
afterAll(async () => {
	await session?.close();
});

const path = (page: Page) => new URL(page.url()).pathname;
const rootTheme = (page: Page) =>
	page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('color-scheme').trim());

describe('routes of the built editor', () => {
	it('starts on the hub with the bundled icon font, its head tags and no outside request', async () => {
		const { page, errors, context } = await session.newPage();
		const requests: string[] = [];
		page.on('request', (request) => requests.push(request.url()));
		await page.goto(session.baseUrl + '/');
		await expect.poll(() => path(page)).toBe('/editor');
		await page.getByText('Theme').waitFor();
		// The icon font is bundled: loading it asks only this server.
		const loaded = await page.evaluate(async () => {
			const faces = await document.fonts.load('24px "Material Symbols Outlined"', 'settings');
			return faces.map((face) => face.status);
		});
		expect(loaded).toEqual(['loaded']);
		expect(await page.title()).toBe('Quillmoor');
		const head = await page.evaluate(() => ({
			icons: Array.from(document.querySelectorAll('link[rel="icon"]'), (l) => l.getAttribute('sizes')),
			tile: document.querySelector('meta[name="msapplication-TileColor"]')?.getAttribute('content'),
			theme: document.querySelector('meta[name="theme-color"]')?.getAttribute('content')
		}));
		expect(head).toEqual({ icons: ['32x32', '16x16'], tile: '#da532c', theme: '#ffffff' });
		expect(requests.filter((url) => !url.startsWith(session.baseUrl))).toEqual([]);
		expect(errors).toEqual([]);
		await context.close();
	});

	it.each([['/index.html'], ['/standalone-game-container']])('routes %s on to the hub', async (start) => {
		const { page, errors, context } = await session.newPage();
		await page.goto(session.baseUrl + start);
		await expect.poll(() => path(page)).toBe('/editor');
		await page.getByTestId('editor-home').waitFor();
		expect(errors).toEqual([]);
		await context.close();
	});

	it("carries none of the tests' own pages: their addresses are unknown routes, their code is absent", async () => {
		for (const address of ['/widget-gallery', '/__e2e/game/play', '/__e2e/world/play']) {
			const { page, context } = await session.newPage();
			await page.goto(session.baseUrl + address);
			await page.getByRole('heading', { name: 'Sorry! There was an error' }).waitFor();
			await context.close();
		}
		const files = (await readdir(buildRoot, { recursive: true })).filter((name) => /\.(js|html)$/.test(name));
		const probes = await Promise.all(
			files.map(async (name) => {
				const text = await readFile(join(buildRoot, name), 'utf8');
				return ['qmHarness', 'window.__e2e', 'widget-gallery'].filter((probe) => text.includes(probe));
			})
		);
		expect(probes.flat()).toEqual([]);
	});

	it('shows the error page for an unknown route, and both buttons work', async () => {
		const { page, context } = await session.newPage();
		await page.goto(session.baseUrl + '/no/such/page');
		await page.getByRole('heading', { name: 'Sorry! There was an error' }).waitFor();
		await page.screenshot({ path: '/tmp/qm-error-page.png' });
		// This build configures no support address or community chat: no dead links are offered.
		expect(await page.getByTestId('error-contact').count()).toBe(0);
		expect(await page.locator('a').count()).toBe(0);

		await page.evaluate(() => ((window as unknown as { marker: boolean }).marker = true));
		await page.getByRole('button', { name: 'Refresh page' }).click();
		await expect.poll(() => page.evaluate(() => 'marker' in window)).toBe(false);
		await page.getByRole('heading', { name: 'Sorry! There was an error' }).waitFor();

		await page.getByRole('button', { name: 'Go back home' }).click();
		await expect.poll(() => path(page)).toBe('/editor');
		await context.close();
	});
});

describe('fonts', () => {
	it('draws text in the bundled interface font, and icons at their own width even before the icon font', async () => {
		const { page, context } = await session.newPage();
		await page.goto(session.baseUrl + '/editor');
		await page.getByTestId('editor-home').waitFor();
		const text = await page.evaluate(async () => {
			await document.fonts.ready;
			const heading = document.querySelector('h1')!;
			return {
				family: getComputedStyle(heading).fontFamily,
				loaded: Array.from(document.fonts).some((f) => f.family.includes('Inter') && f.status === 'loaded')
			};
		});
		expect(text).toEqual({ family: expect.stringMatching(/^"?Inter Variable"?,/), loaded: true });
		await context.close();

		// Without the icon font, an icon keeps its square and never takes its name's width.
		const blocked = await session.newPage();
		await blocked.page.route('**/*material-symbols*', (route) => route.abort());
		await blocked.page.goto(session.baseUrl + '/editor');
		await blocked.page.getByTestId('resources-card').waitFor();
		const widths = await blocked.page.evaluate(() =>
			Array.from(document.querySelectorAll('.material-symbols-outlined'), (icon) => {
				const box = icon.getBoundingClientRect();
				// Never wider than one em: a ligature's name would be several em wide.
				return [icon.textContent, box.width <= parseFloat(getComputedStyle(icon).fontSize) + 0.5];
			})
		);
		expect(widths.length).toBeGreaterThan(0);
		expect(widths.filter(([, fits]) => !fits)).toEqual([]);
		await blocked.context.close();
	});
});

describe('theme', () => {
	it('switches, survives a reload, and applies where the toggle is hidden', async () => {
		const { page, errors, context } = await session.newPage();
		await page.goto(session.baseUrl + '/editor');
		expect(await rootTheme(page)).toBe('light');
		await page.getByRole('radio', { name: 'Dark' }).check();
		await expect.poll(() => rootTheme(page)).toBe('dark');
		expect(
			await page
				.getByTestId('editor-home')
				.evaluate((el) => el.closest('[data-theme]')?.getAttribute('data-theme'))
		).toBe('qm-dark-theme');
		expect(await page.evaluate(() => localStorage.getItem('isLightTheme'))).toBe('false');
		await page.screenshot({ path: '/tmp/qm-editor-dark.png' });

		await page.reload();
		await page.getByTestId('editor-home').waitFor();
		await expect.poll(() => rootTheme(page)).toBe('dark');
		expect(await page.getByRole('radio', { name: 'Dark' }).isChecked()).toBe(true);

		// The error page's toggle is hidden but still applies the stored theme.
		await page.goto(session.baseUrl + '/missing');
		await page.getByRole('heading', { name: 'Sorry! There was an error' }).waitFor();
		expect(await page.getByTestId('theme-toggle').isVisible()).toBe(false);
		await expect.poll(() => rootTheme(page)).toBe('dark');
		await page.screenshot({ path: '/tmp/qm-error-dark.png' });

		// The saved dark theme paints the very first frame: with the page's scripts held back,
		// the document's own boot script and style already give the dark background.
		await page.route('**/_app/immutable/**', (route) => route.abort());
		await page.goto(session.baseUrl + '/editor');
		expect(
			await page.evaluate(() => ({
				theme: document.documentElement.dataset.theme,
				background: getComputedStyle(document.documentElement).backgroundColor
			}))
		).toEqual({ theme: 'qm-dark-theme', background: 'rgb(13, 13, 13)' });
		await page.unroute('**/_app/immutable/**');

		// The held-back document's failed imports are reported until the next page replaces it.
		await page.goto(session.baseUrl + '/editor');
		errors.length = 0;
		await page.getByRole('radio', { name: 'Light' }).check();
		await page.reload();
		await page.getByTestId('editor-home').waitFor();
		await expect.poll(() => rootTheme(page)).toBe('light');
		expect(errors).toEqual([]);
		await context.close();
	});
});
