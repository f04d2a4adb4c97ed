/**
 * Memory of the editor at rest with the 50-map story (25.6 MB) open, in the real workspace (the
 * built editor: `npx vite build` first; QM_FRONTEND_BUILD measures another build) in Debian's
 * Chromium: the page's JavaScript heap after a full garbage collection, every 15 s over two
 * minutes with nothing happening (the view away from the player's start), and the frames drawn
 * meanwhile. A heap that keeps growing at rest is something accumulating; one that stays flat leaves
 * the growth seen in the program's processes to the web engine's own caches.
 */
import { loadavg } from 'node:os';
import { it } from 'vitest';
import { buildRoot, startSession } from '../frontend/e2e/browser';
import { projectsFolderPages, writeStoryFile } from '../frontend/e2e/projects-folder';
import { bigStory } from '../frontend/model/testing/big-story';

const folder = 'qm_0a1b2c3d_big';

it('the editor at rest with the 50-map story: the heap over two minutes', async () => {
	const session = await startSession();
	const projects = projectsFolderPages(session);
	try {
		const { page } = await projects.newPage();
		await writeStoryFile(page, folder, bigStory());
		await page.goto(`${session.baseUrl}/editor/${folder}/maps/map-0`);
		await page.getByTestId('map-editor-side-panel').waitFor({ timeout: 120_000 });
		await page.locator('#game canvas').first().waitFor();
		await page.waitForFunction(
			() => !!(window as unknown as { game?: { restingLoop?: unknown } }).game?.restingLoop,
			undefined,
			{ timeout: 120_000 }
		);
		await page.evaluate(() => {
			const w = window as unknown as {
				__drawn: number;
				game: { events: { on(e: string, f: () => void): void } };
			};
			w.__drawn = 0;
			w.game.events.on('postrender', () => w.__drawn++);
		});
		const canvas = (await page.locator('#game canvas').first().boundingBox())!;
		await page.mouse.move(canvas.x + canvas.width / 2, canvas.y + canvas.height / 2);
		await page.mouse.wheel(3000, 3000);
		await page.mouse.move(canvas.x + canvas.width - 5, canvas.y + canvas.height / 2);
		// Settled: the map is built and the background work after opening is done.
		await page.waitForTimeout(15_000);

		const cdp = await page.context().newCDPSession(page);
		const heap = async () => {
			await cdp.send('HeapProfiler.collectGarbage');
			const { usedSize } = (await cdp.send('Runtime.getHeapUsage')) as { usedSize: number };
			return usedSize / 1e6;
		};
		const frames = () => page.evaluate(() => (window as unknown as { __drawn: number }).__drawn);
		const samples: number[] = [await heap()];
		const drawnBefore = await frames();
		for (let i = 0; i < 8; i++) {
			await page.waitForTimeout(15_000);
			samples.push(await heap());
		}
		const drawn = (await frames()) - drawnBefore;
		console.log(
			[
				`the editor at rest with the 50-map story (${process.env.QM_FRONTEND_BUILD ?? buildRoot}); load average ${loadavg()
					.map((n) => n.toFixed(1))
					.join(' ')}`,
				`  JavaScript heap after a full collection, every 15 s: ${samples.map((mb) => mb.toFixed(1)).join(', ')} MB`,
				`  growth over two minutes: ${(samples[samples.length - 1] - samples[0]).toFixed(2)} MB; ${drawn} frames drawn meanwhile`
			].join('\n')
		);
	} finally {
		await projects.close();
		await session.close();
	}
});
