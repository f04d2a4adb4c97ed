/**
 * The asset library in Chromium: runs dragged on the frame grid and the strips cut from them, the
 * collision box under a real press, move and release, and an uploaded file with a non-ASCII name
 * on the browser storage back-end.
 */
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startSession, type E2eSession } from './browser';
import { testPageRoot } from './test-pages/roots';
import type { AssetLibraryPageProbe } from './asset-library-page/entry';
import { cellColour } from './asset-library-page/sheet';

declare const __assetLibraryPage: AssetLibraryPageProbe;

let session: E2eSession;
beforeAll(async () => {
	session = await startSession(testPageRoot('asset-library-page'));
}, 120_000);
afterAll(async () => {
	await session?.close();
});

/** The storage page's directory picker: an origin-private folder that needs no user gesture. */
const pickerScript = () => {
	(window as unknown as Record<string, unknown>).showDirectoryPicker = async () => {
		const root = await navigator.storage.getDirectory();
		return root.getDirectoryHandle('projects', { create: true });
	};
};

async function open() {
	const { page, errors, context } = await session.newPage();
	await page.addInitScript(pickerScript);
	await page.goto(session.baseUrl + '/', { waitUntil: 'domcontentloaded' });
	await page.waitForFunction(() => '__assetLibraryPage' in window);
	await page.getByTestId('frame-grid').waitFor();
	return { page, errors, close: () => context.close() };
}

/** The sheet's 4 x 3 grid of 8 px frames is shown at scale 2: 16 px cells. */
async function cellCentre(page: Page, col: number, row: number) {
	const box = (await page.getByTestId('frame-grid').boundingBox())!;
	return { x: box.x + col * 16 + 8, y: box.y + row * 16 + 8 };
}

async function dragCells(page: Page, from: [number, number], to: [number, number]) {
	const start = await cellCentre(page, ...from);
	const end = await cellCentre(page, ...to);
	await page.mouse.move(start.x, start.y);
	await page.mouse.down();
	await page.mouse.move(end.x, end.y, { steps: 5 });
	await page.mouse.up();
}

const drafts = (page: Page) => page.evaluate(() => __assetLibraryPage.state()!.animations);
const runRect = (page: Page, index: number) =>
	page
		.locator(`[data-testid="frame-run"][data-index="${index}"]`)
		.evaluate((rect) => ['x', 'y', 'width', 'height'].map((key) => Number(rect.getAttribute(key))));

describe('strips cut from runs dragged on the frame grid', () => {
	it('a row run dragged right to left gives its frames in ascending order', async () => {
		const { page, errors, close } = await open();
		expect(await page.getByTestId('frame-grid-selector').getAttribute('data-scale')).toBe('2');
		await dragCells(page, [3, 1], [0, 1]);
		await expect
			.poll(() => drafts(page))
			.toEqual([
				{ name: 'animation_1', frameRate: 4, role: '', startCol: 3, startRow: 1, endCol: 0, endRow: 1 }
			]);
		// What the user sees: the run over the second row and its row in the table.
		expect(await runRect(page, 0)).toEqual([0, 16, 64, 16]);
		expect(await page.getByRole('textbox', { name: 'Name' }).inputValue()).toBe('animation_1');

		const [draft] = await drafts(page);
		const strip = await page.evaluate(
			(d) => __assetLibraryPage.stripOfSheet(d.startCol, d.startRow, d.endCol, d.endRow),
			draft
		);
		expect(strip).toEqual({ type: 'image/png', colours: [0, 1, 2, 3].map((col) => cellColour(col, 1)) });
		expect(errors).toEqual([]);
		await close();
	});

	it('a drag further down than across gives a column run, cut top to bottom', async () => {
		const { page, errors, close } = await open();
		await dragCells(page, [2, 2], [3, 0]);
		await expect
			.poll(() => drafts(page))
			.toEqual([
				{ name: 'animation_1', frameRate: 4, role: '', startCol: 2, startRow: 2, endCol: 2, endRow: 0 }
			]);
		expect(await runRect(page, 0)).toEqual([32, 0, 16, 48]);
		const [draft] = await drafts(page);
		const strip = await page.evaluate(
			(d) => __assetLibraryPage.stripOfSheet(d.startCol, d.startRow, d.endCol, d.endRow),
			draft
		);
		expect(strip.colours).toEqual([0, 1, 2].map((row) => cellColour(2, row)));

		// Its bottom end dragged back up into the run's middle shortens it; the name stays.
		await dragCells(page, [2, 2], [2, 1]);
		await expect
			.poll(async () => (await drafts(page))[0])
			.toMatchObject({ name: 'animation_1', startRow: 0, endRow: 1 });
		expect(await runRect(page, 0)).toEqual([32, 0, 16, 32]);
		expect(errors).toEqual([]);
		await close();
	});
});

describe('the collision box', () => {
	it('follows a press, move and release, and changes the bound value only on release', async () => {
		const { page, errors, close } = await open();
		const picture = page.getByTestId('collision-picture');
		await picture.waitFor();
		// The 32 x 24 picture fits 300 x 225; the box 4, 4, 8, 8 sits at 37.5 px, 75 px wide.
		expect(await picture.evaluate((el) => [el.clientWidth, el.clientHeight])).toEqual([300, 225]);
		const rectangle = page.locator('.collision-box');
		const before = (await rectangle.boundingBox())!;
		const origin = (await picture.boundingBox())!;
		expect([before.x - origin.x, before.y - origin.y, before.width, before.height]).toEqual([
			37.5, 37.5, 75, 75
		]);

		const corner = (await page.locator('.collision-box [data-mode="se"]').boundingBox())!;
		const start = { x: corner.x + corner.width / 2, y: corner.y + corner.height / 2 };
		await page.mouse.move(start.x, start.y);
		await page.mouse.down();
		// 47 px of travel over 300 px showing 32 pixels: 5 pixels.
		await page.mouse.move(start.x + 47, start.y + 47, { steps: 4 });
		await expect.poll(() => rectangle.getAttribute('data-box')).toBe('4,4,13,13');
		expect(await page.getByTestId('bound-box').textContent()).toBe('4,4,8,8');
		expect(await page.evaluate(() => __assetLibraryPage.state()!.box)).toEqual({
			x: 4,
			y: 4,
			width: 8,
			height: 8
		});

		// Released outside the picture: the drag still ends there.
		await page.mouse.move(start.x + 400, start.y + 400, { steps: 2 });
		await page.mouse.up();
		await expect.poll(() => page.getByTestId('bound-box').textContent()).toBe('4,4,28,20');
		expect(await page.evaluate(() => __assetLibraryPage.state()!.box)).toEqual({
			x: 4,
			y: 4,
			width: 28,
			height: 20
		});
		expect(errors).toEqual([]);
		await close();
	});
});

describe('an uploaded file on the browser storage back-end', () => {
	it('"été #1.png" is stored under its encoded name, listed, loaded and cut', async () => {
		const { page, errors, close } = await open();
		const result = await page.evaluate(() =>
			__assetLibraryPage.uploadAndCut('qm_0a1b2c3d_assets', 'été #1.png')
		);
		expect(result.reference).toMatch(/^asset-[a-z0-9]+-%C3%A9t%C3%A9-%231\.png$/);
		expect(result.listed).toEqual([result.reference]);
		expect(result.url).toBe('blob:');
		expect(result.colours).toEqual([0, 1, 2, 3].map((col) => cellColour(col, 2)));
		const onDisk = await page.evaluate(async () => {
			const root = await navigator.storage.getDirectory();
			const projects = await root.getDirectoryHandle('projects');
			const assets = await (
				await projects.getDirectoryHandle('qm_0a1b2c3d_assets')
			).getDirectoryHandle('assets');
			const names: string[] = [];
			for await (const name of (assets as unknown as { keys(): AsyncIterable<string> }).keys())
				names.push(name);
			return names;
		});
		expect(onDisk).toEqual([result.reference]);
		expect(errors).toEqual([]);
		await close();
	});
});
