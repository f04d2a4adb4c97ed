/**
 * Painting on a big map in the browser (the map editor test page, Debian's Chromium, a 256 x 256
 * ground layer of autotiles and tileset tiles under three more filled layers):
 * - one tileset cell and one erase drawn in place against a full rebuild of the layer;
 * - a freehand tileset stroke across 46 cells sent as a press and 44 moves at 60 Hz through the
 *   browser's input (which merges moves while the page is busy): the cells painted against the
 *   cells the pointer crossed;
 * - a 200 x 100 stamp rectangle dragged out with the tool: a move of its preview and the release
 *   that paints it.
 */
import { rm } from 'node:fs/promises';
import { it } from 'vitest';
import { startSession } from '../frontend/e2e/browser';
import { buildTestPage } from '../frontend/e2e/test-pages/build';
import type { MapEditorPageProbe } from '../frontend/e2e/map-editor-page/entry';
import { cellLine } from '../frontend/map-editor/painting/grid-functions';

declare const __mapEditorPage: MapEditorPageProbe;

const stamp = 'tileset__ts__1';

it('painting on a 256 x 256 map', async () => {
	const root = await buildTestPage('map-editor-page');
	const session = await startSession(root);
	try {
		const { page, context } = await session.newPage();
		await page.goto(session.baseUrl + '/editor/fixture/map/m1', { waitUntil: 'domcontentloaded' });
		await page.waitForFunction(() => '__mapEditorPage' in window);
		const saved = await page.evaluate(() => __mapEditorPage.bench.filledStory(256, 4));
		await page.evaluate((s) => __mapEditorPage.start(s), saved);

		const rounds = [];
		for (let i = 0; i < 3; i++) rounds.push(await page.evaluate(() => __mapEditorPage.bench.inPlace(200)));
		const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
		const rebuild = median(rounds.map((r) => r.rebuildMs));
		const tile = median(rounds.map((r) => r.tileMs));
		const erase = median(rounds.map((r) => r.eraseMs));

		// The stroke: along row 20 from tile 4 to tile 49, the press and 44 moves spread evenly over
		// it and sent at 60 Hz whether or not the page has handled the ones before (as a mouse does).
		await page.evaluate((s) => __mapEditorPage.bench.stampTool(s), stamp);
		await page.evaluate(() => {
			const w = window as unknown as { __moves: number };
			w.__moves = 0;
			document.querySelector('#game canvas')!.addEventListener('pointermove', () => w.__moves++);
		});
		const from = { x: 4, y: 20 };
		const to = { x: 49, y: 20 };
		const samples = 45;
		const points = [];
		for (let i = 0; i < samples; i++) {
			const x = (from.x + 0.5 + ((to.x - from.x) * i) / (samples - 1)) * 12;
			points.push(
				await page.evaluate(([wx, wy]) => __mapEditorPage.worldToPage(wx, wy), [x, (from.y + 0.5) * 12])
			);
		}
		const cdp = await context.newCDPSession(page);
		const send = (type: 'mousePressed' | 'mouseMoved' | 'mouseReleased', point: { x: number; y: number }) =>
			cdp.send('Input.dispatchMouseEvent', {
				type,
				x: point.x,
				y: point.y,
				button: 'left',
				buttons: type === 'mouseReleased' ? 0 : 1,
				clickCount: 1
			});
		await cdp.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: points[0].x, y: points[0].y });
		const sent: Promise<unknown>[] = [send('mousePressed', points[0])];
		const began = performance.now();
		for (let i = 1; i < samples; i++) {
			const wait = began + (i * 1000) / 60 - performance.now();
			if (wait > 0) await new Promise((done) => setTimeout(done, wait));
			sent.push(send('mouseMoved', points[i]));
		}
		sent.push(send('mouseReleased', points[samples - 1]));
		const sendMs = performance.now() - began;
		await Promise.all(sent);
		const handledMs = performance.now() - began;
		const crossed = cellLine(from, to);
		const ground = await page.evaluate(() => __mapEditorPage.ground());
		const painted = crossed.filter(({ x, y }) => ground[x]?.[y] === stamp).length;
		const moves = await page.evaluate(() => (window as unknown as { __moves: number }).__moves);

		const rectangle = await page.evaluate(() => __mapEditorPage.bench.rectangle(200, 100));
		await context.close();
		console.log(
			[
				'painting on a 256 x 256 map in the browser (4 filled layers, the ground layer painted)',
				`  full rebuild of the layer     ${rebuild.toFixed(1)} ms`,
				`  one tileset cell in place     ${(tile * 1000).toFixed(1)} µs   ratio ${Math.round(rebuild / tile)} x`,
				`  one erase in place            ${(erase * 1000).toFixed(1)} µs   ratio ${Math.round(rebuild / erase)} x`,
				`  drawn in place, same as a rebuild: ${rounds.every((r) => r.inPlace && r.same)}`,
				`  freehand stamp stroke, a press and ${samples - 1} moves sent at 60 Hz over ${sendMs.toFixed(0)} ms (all handled after ${handledMs.toFixed(0)} ms; the page saw ${moves} moves)`,
				`    cells painted / cells crossed  ${painted}/${crossed.length}`,
				`  200 x 100 stamp rectangle     a move of its preview ${rectangle.moveMs.toFixed(2)} ms, the release ${rectangle.releaseMs.toFixed(1)} ms (painted: ${rectangle.painted})`
			].join('\n')
		);
	} finally {
		await session.close();
		await rm(root, { recursive: true, force: true });
	}
});
