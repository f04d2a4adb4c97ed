/**
 * Collision rectangles on a real map scene in Chromium: drawn with the mouse, undone and redone
 * with the same id, moved (a drag cut short by Escape goes back), and a wall for the player in play.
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

async function open(path: string, saved?: string) {
	const { page, errors, context } = await session.newPage();
	await page.goto(session.baseUrl + path, { waitUntil: 'domcontentloaded' });
	await page.waitForFunction(() => '__mapEditorPage' in window);
	await page.evaluate((story) => __mapEditorPage.start(story), saved);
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

/** A left drag between world points. */
async function drag(page: Page, from: [number, number], to: [number, number]) {
	const a = await page.evaluate(([x, y]) => __mapEditorPage.worldToPage(x, y), from);
	const b = await page.evaluate(([x, y]) => __mapEditorPage.worldToPage(x, y), to);
	await page.mouse.move(a.x, a.y);
	await page.mouse.down();
	await page.mouse.move(b.x, b.y, { steps: 4 });
	await page.mouse.up();
	await frames(page);
}

async function useTool(page: Page, tool: string) {
	await page.evaluate((id) => __mapEditorPage.selectMapTool(id), tool);
	await expect
		.poll(() => page.evaluate(() => __mapEditorPage.controller()!.toolManager.activeToolId))
		.toBe(tool);
}

const saved = (page: Page) => page.evaluate(() => __mapEditorPage.savedCollisions());
const onCanvas = (page: Page) => page.evaluate(() => __mapEditorPage.collisionRectangles());

describe('collision rectangles', () => {
	it('draws, undoes and redoes with the same id, moves, and snaps back from a cancelled drag', async () => {
		const { page, errors, close } = await open('/editor/fixture/map/m1');
		await useTool(page, 'drawCollision');
		await drag(page, [40, -24], [24, 24]);
		const [drawn] = await saved(page);
		expect(drawn).toEqual({ inGameId: expect.any(String), x: 24, y: -24, width: 16, height: 48 });
		expect(await onCanvas(page)).toEqual([{ x: 24, y: -24, width: 16, height: 48, visible: true }]);

		await page.locator('body').click({ position: { x: 5, y: 700 } });
		await page.keyboard.press('Control+z');
		expect([await saved(page), await onCanvas(page)]).toEqual([[], []]);
		await page.keyboard.press('Control+y');
		expect(await saved(page)).toEqual([drawn]);

		await useTool(page, 'moveCollision');
		await drag(page, [32, 0], [44, 8]);
		const moved = { ...drawn, x: 36, y: -16 };
		expect(await saved(page)).toEqual([moved]);
		expect((await onCanvas(page))[0]).toMatchObject({ x: 36, y: -16 });

		// Escape during a drag: the rectangle goes back where its record is.
		const a = await page.evaluate(() => __mapEditorPage.worldToPage(44, 8));
		const b = await page.evaluate(() => __mapEditorPage.worldToPage(80, 40));
		await page.mouse.move(a.x, a.y);
		await page.mouse.down();
		await page.mouse.move(b.x, b.y, { steps: 4 });
		await page.keyboard.press('Escape');
		await frames(page);
		await page.mouse.up();
		await frames(page);
		expect(await saved(page)).toEqual([moved]);
		expect((await onCanvas(page))[0]).toMatchObject({ x: 36, y: -16, width: 16, height: 48 });
		await page.screenshot({ path: '/tmp/qm-map-collisions.png' });
		expect(errors).toEqual([]);

		// In play the rectangle is hidden and stops the player walking right into it.
		const story = await page.evaluate(() => __mapEditorPage.savedStory());
		await close();
		const play = await open('/editor/fixture/play', story);
		expect(await onCanvas(play.page)).toEqual([{ x: 36, y: -16, width: 16, height: 48, visible: false }]);
		await play.page.mouse.click(320, 400);
		const start = await play.page.evaluate(() => __mapEditorPage.player());
		await play.page.keyboard.down('d');
		await play.page.waitForTimeout(1500);
		await play.page.keyboard.up('d');
		const end = await play.page.evaluate(() => __mapEditorPage.player());
		expect(end.x).toBeGreaterThan(start.x + 8);
		expect(end.x).toBeLessThan(36);
		expect(play.errors).toEqual([]);
		await play.close();
	});
});
