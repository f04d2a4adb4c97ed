/**
 * The map editor on a real map scene in Chromium: the tools controller by app mode, wheel zoom with
 * its stored value and limit, the grid overlay, the right-button tool swap, and the undo keys.
 */
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startSession, type E2eSession } from './browser';
import { testPageRoot } from './test-pages/roots';
import type { MapEditorPageProbe } from './map-editor-page/entry';

declare const __mapEditorPage: MapEditorPageProbe;

let session: E2eSession;
let pageRoot = '';
beforeAll(async () => {
	pageRoot = testPageRoot('map-editor-page');
	session = await startSession(pageRoot);
}, 120_000);
afterAll(async () => {
	await session?.close();
});

async function open(path: string, before?: (page: Page) => Promise<void>) {
	const { page, errors, context } = await session.newPage();
	await page.goto(session.baseUrl + path, { waitUntil: 'domcontentloaded' });
	await page.waitForFunction(() => '__mapEditorPage' in window);
	await before?.(page);
	await page.evaluate(() => __mapEditorPage.start());
	await frames(page);
	return { page, errors, close: () => context.close() };
}

const frames = (page: Page, n = 3) =>
	page.evaluate(
		(count) =>
			new Promise<void>((resolve) => {
				let left = count;
				const step = () => (--left <= 0 ? resolve() : requestAnimationFrame(step));
				requestAnimationFrame(step);
			}),
		n
	);

const cameraZoom = (page: Page) => page.evaluate(() => __mapEditorPage.scene()!.cameras.main.zoom);

async function overCanvas(page: Page) {
	const box = (await page.locator('#game canvas').first().boundingBox())!;
	const centre = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
	await page.mouse.move(centre.x, centre.y);
	return centre;
}

describe('tools controller by app mode', () => {
	it.each([
		['/editor/fixture/map/m1', 'editor', 1.5],
		['/editor/fixture/settings', 'game preview', 1],
		['/editor/fixture/play', 'play test', null]
	])('%s (%s): Ctrl+wheel gives camera zoom %s', async (path, _mode, zoomed) => {
		const { page, errors, close } = await open(path);
		const found = await page.evaluate(() => {
			const controller = __mapEditorPage.controller();
			return controller
				? {
						tool: controller.toolManager.activeToolId,
						tools: Object.keys(controller.toolManager.tools).length
					}
				: null;
		});
		expect(found).toEqual(zoomed === null ? null : { tool: 'panCamera', tools: 10 });
		// The wheel zooms in the editor only; the game preview keeps its camera.
		await overCanvas(page);
		await page.keyboard.down('Control');
		await page.mouse.wheel(0, -100);
		await page.keyboard.up('Control');
		await frames(page);
		if (zoomed !== null) expect(await cameraZoom(page)).toBe(zoomed);
		expect(errors).toEqual([]);
		await close();
	});
});

describe('zoom and grid', () => {
	it('zooms with Ctrl+wheel, shows and stores the percentage, and keeps it over a reload', async () => {
		const { page, errors, close } = await open('/editor/fixture/map/m1');
		expect(await cameraZoom(page)).toBe(1);
		await overCanvas(page);
		await page.keyboard.down('Control');
		await page.mouse.wheel(0, -100);
		await page.keyboard.up('Control');
		await expect.poll(() => cameraZoom(page)).toBe(1.5);
		await expect.poll(() => page.locator('[aria-label="Zoom"]').inputValue()).toBe('150%');
		expect(await page.evaluate(() => localStorage.getItem('mapZoom'))).toBe('1.5');
		// A plain wheel pans instead: scrolling down moves the view down.
		const scrollY = await page.evaluate(() => __mapEditorPage.scene()!.cameras.main.scrollY);
		await page.mouse.wheel(0, 90);
		await expect
			.poll(() => page.evaluate(() => __mapEditorPage.scene()!.cameras.main.scrollY))
			.toBeCloseTo(scrollY + 60, 5);
		expect(await cameraZoom(page)).toBe(1.5);

		await page.reload({ waitUntil: 'domcontentloaded' });
		await page.waitForFunction(() => '__mapEditorPage' in window);
		await page.evaluate(() => __mapEditorPage.start());
		await frames(page);
		expect(await cameraZoom(page)).toBe(1.5);
		expect(await page.locator('[aria-label="Zoom"]').inputValue()).toBe('150%');
		expect(errors).toEqual([]);
		await close();
	});

	it('stops at zoom 0.25, hides the grid under 4 px per tile and shows it again when zoomed in', async () => {
		const { page, errors, close } = await open('/editor/fixture/map/m1');
		expect(await page.evaluate(() => __mapEditorPage.gridVisible())).toBe(true);
		await overCanvas(page);
		await page.keyboard.down('Control');
		for (let i = 0; i < 4; i++) await page.mouse.wheel(0, 100);
		await page.keyboard.up('Control');
		await expect.poll(() => cameraZoom(page)).toBe(0.25);
		await frames(page);
		expect(await page.locator('[aria-label="Zoom"]').inputValue()).toBe('25%');
		expect(await page.evaluate(() => localStorage.getItem('mapZoom'))).toBe('0.25');
		expect(await page.evaluate(() => __mapEditorPage.tileScreenSize())).toBe(3);
		expect(await page.evaluate(() => __mapEditorPage.gridVisible())).toBe(false);

		// Typed into the zoom field: 50 % makes tiles 6 px, and the grid comes back.
		const field = page.locator('[aria-label="Zoom"]');
		await field.click();
		expect(await field.inputValue()).toBe('25');
		await field.fill('50');
		await field.press('Enter');
		await expect.poll(() => cameraZoom(page)).toBe(0.5);
		await frames(page);
		expect(await page.evaluate(() => __mapEditorPage.gridVisible())).toBe(true);
		expect(await field.inputValue()).toBe('50%');
		// The overlay covers the game canvas in device pixels.
		const sizes = await page.evaluate(() => {
			const [game, grid] = ['#game canvas:not(#grid-overlay-canvas)', '#grid-overlay-canvas'].map(
				(selector) => document.querySelector(selector) as HTMLCanvasElement
			);
			return { game: [game.clientWidth, game.clientHeight], grid: [grid.width, grid.height] };
		});
		expect(sizes.grid).toEqual(sizes.game);
		await page.screenshot({ path: '/tmp/qm-map-editor-grid.png' });
		expect(errors).toEqual([]);
		await close();
	});
});

describe('on one editor map', () => {
	let page: Page;
	let errors: string[];
	let close = async () => {};
	beforeAll(async () => {
		({ page, errors, close } = await open('/editor/fixture/map/m1', (page) =>
			page.evaluate(() => __mapEditorPage.recordTools(['tileDraw', 'tileErase']))
		));
	});
	afterAll(async () => {
		await close();
		if (page) expect(errors).toEqual([]);
	});

	it('erases with a right drag while drawing and draws again after it', async () => {
		await page.evaluate(() => __mapEditorPage.selectMapTool('tileDraw'));
		await expect
			.poll(() => page.evaluate(() => __mapEditorPage.controller()!.toolManager.activeToolId))
			.toBe('tileDraw');
		expect(await page.evaluate(() => __mapEditorPage.state.editorMode)).toBe('tile');
		await page.evaluate(() => (__mapEditorPage.calls.length = 0));

		const at = await overCanvas(page);
		await page.mouse.down({ button: 'right' });
		await page.mouse.move(at.x + 30, at.y + 10, { steps: 3 });
		await page.mouse.up({ button: 'right' });
		const calls = await page.evaluate(() => __mapEditorPage.calls);
		expect(calls.filter(([, what]) => what !== 'move')).toEqual([
			['tileDraw', 'deactivate'],
			['tileErase', 'activate'],
			['tileErase', 'down', 2],
			['tileErase', 'up', 2],
			['tileErase', 'deactivate'],
			['tileDraw', 'activate']
		]);
		expect(calls.filter(([, what]) => what === 'move').every(([tool]) => tool === 'tileErase')).toBe(true);
		expect(calls.some(([, what]) => what === 'move')).toBe(true);
		expect(await page.evaluate(() => __mapEditorPage.state.mapTool)).toBe('tileDraw');

		// A left press goes to the drawing tool; Escape returns to the pan tool.
		await page.mouse.down();
		await page.mouse.up();
		await page.keyboard.press('Escape');
		expect(await page.evaluate(() => __mapEditorPage.calls.slice(-3))).toEqual([
			['tileDraw', 'down', 0],
			['tileDraw', 'up', 0],
			['tileDraw', 'deactivate']
		]);
		expect(await page.evaluate(() => __mapEditorPage.state.mapTool)).toBe('panCamera');
	});

	it('pans with a middle drag whatever the tool', async () => {
		await page.evaluate(() => __mapEditorPage.selectMapTool('drawCollision'));
		const scroll = () =>
			page.evaluate(() => {
				const camera = __mapEditorPage.scene()!.cameras.main;
				return [camera.scrollX, camera.scrollY];
			});
		const [x0, y0] = await scroll();
		const at = await overCanvas(page);
		await page.mouse.down({ button: 'middle' });
		await page.mouse.move(at.x - 60, at.y - 40, { steps: 6 });
		await page.mouse.up({ button: 'middle' });
		const [x1, y1] = await scroll();
		// The content follows the pointer: dragging left and up moves the view right and down.
		expect(x1 - x0).toBeGreaterThan(30);
		expect(y1 - y0).toBeGreaterThan(15);
	});

	it('leaves undo keys to text fields and undoes and redoes the map elsewhere', async () => {
		await page.evaluate(() => __mapEditorPage.paintCell(2, 3, 'grass'));
		const cell = () => page.evaluate(() => __mapEditorPage.ground()[2]?.[3] ?? null);
		expect(await cell()).toBe('grass');
		const undo = page.locator('button[aria-label="Undo (Ctrl+Z)"]');
		const redo = page.locator('button[aria-label="Redo (Ctrl+Y)"]');
		expect(await undo.isEnabled()).toBe(true);
		expect(await redo.isEnabled()).toBe(false);

		for (const selector of ['#text-field', '#text-area', '#editable']) {
			await page.locator(selector).click();
			await page.keyboard.press('Control+z');
			await page.keyboard.press('Control+Shift+Z');
			expect([selector, await cell()]).toEqual([selector, 'grass']);
		}

		await page.locator('body').click({ position: { x: 5, y: 700 } });
		await page.keyboard.press('Control+z');
		expect(await cell()).toBe(null);
		expect(await undo.isEnabled()).toBe(false);
		expect(await redo.isEnabled()).toBe(true);
		await page.keyboard.press('Control+y');
		expect(await cell()).toBe('grass');
		await undo.click();
		expect(await cell()).toBe(null);
		await page.keyboard.press('Control+Shift+Z');
		expect(await cell()).toBe('grass');
		await page.screenshot({ path: '/tmp/qm-map-editor-undo.png' });
	});

	it('starts a new history after a game restart, with the input hooked once', async () => {
		const undo = page.locator('button[aria-label="Undo (Ctrl+Z)"]');
		expect(await undo.isEnabled()).toBe(true);
		const replaced = await page.evaluate(async () => {
			const before = __mapEditorPage.controller();
			await __mapEditorPage.restart();
			const after = __mapEditorPage.controller();
			return !!after && after !== before;
		});
		expect(replaced).toBe(true);
		await expect.poll(() => undo.isEnabled()).toBe(false);
		expect(await page.evaluate(() => __mapEditorPage.ground()[2]?.[3] ?? null)).toBe('grass');

		await frames(page);
		const zoom = await cameraZoom(page);
		await overCanvas(page);
		await page.keyboard.down('Control');
		await page.mouse.wheel(0, -20);
		await page.keyboard.up('Control');
		await expect.poll(() => cameraZoom(page)).toBeCloseTo(zoom + 0.1, 9);
	});
});
