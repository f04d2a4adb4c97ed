/**
 * Painting on a real map scene in Chromium with the real tile tools: a stamp rectangle shown while
 * dragged and undone with Ctrl+Z, an autotile stroke drawn the same as a fresh load of the saved
 * story, and fast strokes on a 256 x 256 map that leave no crossed cell out.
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

async function open(saved?: string) {
	const { page, errors, context } = await session.newPage();
	await page.goto(session.baseUrl + '/editor/fixture/map/m1', { waitUntil: 'domcontentloaded' });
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

const tileAt = (page: Page, x: number, y: number) =>
	page.evaluate(([x, y]) => __mapEditorPage.tileToPage(x, y), [x, y]);

/** Presses over the first tile, moves over the others and releases over the last. */
async function drag(page: Page, tiles: [number, number][]) {
	const first = await tileAt(page, ...tiles[0]);
	await page.mouse.move(first.x, first.y);
	await page.mouse.down();
	for (const [x, y] of tiles.slice(1)) {
		const point = await tileAt(page, x, y);
		await page.mouse.move(point.x, point.y, { steps: 3 });
	}
	await page.mouse.up();
	await frames(page);
}

async function useTool(page: Page, setup: Record<string, unknown>) {
	await page.evaluate((fields) => {
		__mapEditorPage.activeTerrainLayer.set('ground');
		Object.assign(__mapEditorPage.state, fields);
		__mapEditorPage.selectMapTool('tileDraw');
	}, setup);
	await expect
		.poll(() => page.evaluate(() => __mapEditorPage.controller()!.toolManager.activeToolId))
		.toBe('tileDraw');
}

describe('painting with the tile tools', () => {
	it('paints a stamp rectangle over the dragged area and Ctrl+Z puts the layer back exactly', async () => {
		const { page, errors, close } = await open();
		await page.evaluate(() => __mapEditorPage.paintCell(1, 1, 'grass'));
		const before = await page.evaluate(() => __mapEditorPage.ground());
		const stamp = [
			['tileset__ts__0', 'tileset__ts__1'],
			['tileset__ts__100000', 'tileset__ts__100001']
		];
		await useTool(page, { tileSource: 'tileset', drawMode: 'rectangle', selectedStampTiles: stamp });
		// While dragged, the rectangle is shown over the map and the layer is left as it was.
		const start = await tileAt(page, 0, 0);
		await page.mouse.move(start.x, start.y);
		await page.mouse.down();
		const corner = await tileAt(page, 6, 5);
		await page.mouse.move(corner.x, corner.y, { steps: 3 });
		expect(await page.evaluate(() => __mapEditorPage.shapePreview())).toEqual({
			shown: true,
			tiles: 42,
			tinted: false
		});
		expect(await page.evaluate(() => __mapEditorPage.ground())).toEqual(before);
		await page.screenshot({ path: '/tmp/qm-map-painting-rectangle-preview.png' });
		const end = await tileAt(page, 3, 2);
		await page.mouse.move(end.x, end.y, { steps: 3 });
		await page.mouse.up();
		await frames(page);
		expect((await page.evaluate(() => __mapEditorPage.shapePreview()))?.shown).toBe(false);
		const painted = await page.evaluate(() => __mapEditorPage.ground());
		// Tiled from the top-left corner, the area covers 4 x 3 cells, and the cell under it is replaced.
		expect(painted[0]).toEqual({ 0: 'tileset__ts__0', 1: 'tileset__ts__100000', 2: 'tileset__ts__0' });
		expect(painted[3]).toEqual({ 0: 'tileset__ts__1', 1: 'tileset__ts__100001', 2: 'tileset__ts__1' });
		expect(painted[6]?.[5]).toBeUndefined();
		expect(await page.evaluate(() => __mapEditorPage.groundTiles())).not.toBeNull();
		await page.screenshot({ path: '/tmp/qm-map-painting-stamp.png' });

		await page.locator('body').click({ position: { x: 5, y: 700 } });
		await page.keyboard.press('Control+z');
		expect(await page.evaluate(() => __mapEditorPage.ground())).toEqual(before);
		await page.keyboard.press('Control+y');
		expect(await page.evaluate(() => __mapEditorPage.ground())).toEqual(painted);
		expect(errors).toEqual([]);
		await close();
	});

	it('draws an autotile stroke the same as a fresh load of the saved story', async () => {
		const { page, errors, close } = await open();
		await useTool(page, { tileSource: 'autotile', selectedTerrain: 'grass', drawMode: 'point' });
		await drag(page, [
			[2, 2],
			[6, 2],
			[6, 5],
			[3, 6]
		]);
		await useTool(page, { tileSource: 'autotile', selectedTerrain: 'grass', drawMode: 'ellipse' });
		await drag(page, [
			[8, 1],
			[12, 4]
		]);
		const painted = await page.evaluate(() => __mapEditorPage.groundTiles());
		const cells = await page.evaluate(() => __mapEditorPage.ground());
		expect(Object.values(cells).flatMap((column) => Object.values(column))).toContain('grass');
		const saved = await page.evaluate(() => __mapEditorPage.savedStory());
		await page.screenshot({ path: '/tmp/qm-map-painting-autotile.png' });
		expect(errors).toEqual([]);
		await close();

		const fresh = await open(saved);
		expect(await fresh.page.evaluate(() => __mapEditorPage.ground())).toEqual(cells);
		expect(await fresh.page.evaluate(() => __mapEditorPage.groundTiles())).toEqual(painted);
		expect(fresh.errors).toEqual([]);
		await fresh.close();
	});
});

describe('fast strokes on a 256 x 256 map', () => {
	/** The cells of a path of straight legs (along a row, a column or a diagonal), corners once. */
	function pathCells(corners: [number, number][]): string[] {
		const cells = [`${corners[0][0]},${corners[0][1]}`];
		for (let i = 1; i < corners.length; i++) {
			const [x0, y0] = corners[i - 1];
			const [x1, y1] = corners[i];
			const steps = Math.max(Math.abs(x1 - x0), Math.abs(y1 - y0));
			for (let k = 1; k <= steps; k++)
				cells.push(
					`${x0 + (Math.sign(x1 - x0) * k * Math.abs(x1 - x0)) / steps},${y0 + (Math.sign(y1 - y0) * k * Math.abs(y1 - y0)) / steps}`
				);
		}
		return [...new Set(cells)];
	}

	/** A press on the first corner, one move to each other corner (tens of cells at a time), a release. */
	async function fastStroke(page: Page, corners: [number, number][]) {
		const cdp = await page.context().newCDPSession(page);
		const points = [];
		for (const [x, y] of corners) points.push(await tileAt(page, x, y));
		const send = (
			type: 'mouseMoved' | 'mousePressed' | 'mouseReleased',
			point: { x: number; y: number },
			buttons: number
		) =>
			cdp.send('Input.dispatchMouseEvent', {
				type,
				x: point.x,
				y: point.y,
				button: 'left',
				buttons,
				clickCount: 1
			});
		await send('mouseMoved', points[0], 0);
		await send('mousePressed', points[0], 1);
		for (const point of points.slice(1)) await send('mouseMoved', point, 1);
		await send('mouseReleased', points[points.length - 1], 0);
		await cdp.detach();
		await frames(page);
	}

	it.each([
		{
			tool: 'stamp',
			setup: { tileSource: 'tileset', selectedStampTiles: [['tileset__ts__1']] },
			value: 'tileset__ts__1'
		},
		{ tool: 'autotile', setup: { tileSource: 'autotile', selectedTerrain: 'water' }, value: 'water' },
		{ tool: 'eraser', setup: null, value: null }
	])('$tool: every cell the pointer crossed gets the stroke, as one undo step', async ({ setup, value }) => {
		const { page, close } = await open(undefined);
		const saved = await page.evaluate(() => __mapEditorPage.bench.filledStory(256, 1));
		await close();
		const big = await open(saved);
		const corners: [number, number][] = [
			[5, 5],
			[40, 5],
			[40, 30],
			[15, 5]
		];
		await big.page.evaluate((fields) => {
			__mapEditorPage.activeTerrainLayer.set('ground');
			if (fields) {
				Object.assign(__mapEditorPage.state, { drawMode: 'point', ...fields });
				__mapEditorPage.selectMapTool('tileDraw');
			} else __mapEditorPage.selectMapTool('tileErase');
		}, setup);
		await fastStroke(big.page, corners);
		const ground = await big.page.evaluate(() => __mapEditorPage.ground());
		const crossed = pathCells(corners);
		const missed = crossed.filter((key) => {
			const [x, y] = key.split(',');
			return (ground[x]?.[y] ?? null) !== value;
		});
		// 1 + 35 + 25 + 25 cells, the last leg ending on a cell of the first.
		expect(crossed).toHaveLength(85);
		expect(missed).toEqual([]);
		expect(await big.page.evaluate(() => __mapEditorPage.undoSteps())).toBe(1);
		expect(big.errors).toEqual([]);
		await big.close();
	});
});
