/**
 * The map editor in the browser on a filled 256 x 256 map with 4 terrain layers: a 500-cell
 * autotile stroke against its undo, and the frame time of the editor mode (grid overlay on)
 * against the play mode on the same map. Uses the map editor test page and Debian's Chromium.
 */
import { rm } from 'node:fs/promises';
import { it } from 'vitest';
import { startSession } from '../frontend/e2e/browser';
import { buildTestPage } from '../frontend/e2e/test-pages/build';
import type { MapEditorPageProbe } from '../frontend/e2e/map-editor-page/entry';

declare const __mapEditorPage: MapEditorPageProbe;

it('map editor in the browser', async () => {
	const root = await buildTestPage('map-editor-page');
	const session = await startSession(root);
	try {
		const open = async (path: string, story: string | null) => {
			const { page, context } = await session.newPage();
			await page.goto(session.baseUrl + path, { waitUntil: 'domcontentloaded' });
			await page.waitForFunction(() => '__mapEditorPage' in window);
			const saved = story ?? (await page.evaluate(() => __mapEditorPage.bench.filledStory(256, 4)));
			await page.evaluate((s) => __mapEditorPage.start(s), saved);
			return { page, context, saved };
		};
		const editor = await open('/editor/fixture/map/m1', null);
		const strokes = [];
		for (let i = 0; i < 5; i++)
			strokes.push(await editor.page.evaluate(() => __mapEditorPage.bench.stroke(500)));
		const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
		const paint = median(strokes.map((s) => s.paintMs));
		const undo = median(strokes.map((s) => s.undoMs));
		const editorFrames = await editor.page.evaluate(() => __mapEditorPage.bench.frames(150));
		const grid = await editor.page.evaluate(() => __mapEditorPage.gridVisible());
		await editor.context.close();
		const play = await open('/editor/fixture/play', editor.saved);
		const playFrames = await play.page.evaluate(() => __mapEditorPage.bench.frames(150));
		await play.context.close();
		console.log(
			[
				'map editor in the browser (256 x 256, 4 terrain layers)',
				`  500-cell autotile stroke  paint ${paint.toFixed(1)} ms, undo ${undo.toFixed(1)} ms, ratio ${(undo / paint).toFixed(2)} x, undo entries per stroke ${strokes[0].undoEntries}`,
				`  frame, editor (grid ${grid ? 'on' : 'off'})   median ${editorFrames.medianMs.toFixed(2)} ms, mean ${editorFrames.meanMs.toFixed(2)} ms`,
				`  frame, play               median ${playFrames.medianMs.toFixed(2)} ms, mean ${playFrames.meanMs.toFixed(2)} ms`,
				`  ratio                     ${(editorFrames.medianMs / playFrames.medianMs).toFixed(2)} x`
			].join('\n')
		);
	} finally {
		await session.close();
		await rm(root, { recursive: true, force: true });
	}
});
