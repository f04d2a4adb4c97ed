/**
 * Story event triggers in the browser: the frame time of a 128 x 128 map with 50 patrolling NPCs,
 * the player walking, 100 touch triggers (rectangles and circles) and 100 collision rectangles,
 * against the same map with none of them, in the same run; and the trigger checks' share of a
 * frame. Needs the built front end (`npx vite build`) and Debian's Chromium.
 */
import { existsSync } from 'node:fs';
import { it } from 'vitest';
import { buildRoot, startSession } from '../frontend/e2e/browser';
import type { RuntimeHarness } from '../frontend/routes/__e2e/world/[...mode]/harness';

declare const qmHarness: RuntimeHarness;

const story = {
	gameConfig: { width: 1280, height: 720, zoom: 1, mode: 'fit', showSplashScreen: false },
	terrainTilesets: [{ id: 'ts', name: 'Tiles', tileSize: 16, src: '@tileset' }],
	terrains: [
		{
			id: 'grass',
			name: 'Grass',
			tileSize: 16,
			terrainSrc: '',
			autoTilesetSrc: '@grass',
			terrainMode: 'wang'
		},
		{
			id: 'water',
			name: 'Water',
			tileSize: 16,
			terrainSrc: '',
			autoTilesetSrc: '@water',
			terrainMode: 'wang'
		}
	],
	maps: [
		{
			id: 'm',
			name: 'M',
			tileSize: 16,
			terrainLayers: [],
			mapObjects: [],
			initialActions: [],
			storyEvents: []
		}
	]
};

it('story triggers in the browser', async () => {
	if (!existsSync(buildRoot)) throw new Error(`build the front end first (${buildRoot} is missing)`);
	const session = await startSession();
	try {
		const { page } = await session.newPage();
		await page.setViewportSize({ width: 1280, height: 720 });
		await page.goto(session.baseUrl + '/__e2e/world/play');
		await page.waitForFunction(() => 'qmHarness' in window);
		await page.evaluate(() => {
			const game = document.getElementById('game')!;
			game.style.width = '1280px';
			game.style.height = '720px';
		});
		await page.evaluate((s) => qmHarness.start(s as never), story);
		const r = await page.evaluate(() => qmHarness.benchTriggerFrames(128, 300));
		const ratio = r.loaded.medianMs / r.bare.medianMs;
		const without = await page.evaluate(() => qmHarness.benchTriggerFrames(128, 300, false));
		console.log(
			[
				'story triggers (128 x 128 map, player walking, 1280 x 720)',
				`  bare map           median ${r.bare.medianMs.toFixed(2)} ms (before ${r.bare.before.medianMs.toFixed(2)}, after ${r.bare.after.medianMs.toFixed(2)})`,
				`  50 NPCs, ${r.triggerCount} triggers, 100 collision rectangles  median ${r.loaded.medianMs.toFixed(2)} ms, mean ${r.loaded.meanMs.toFixed(2)} ms`,
				`  the same without the triggers  median ${without.loaded.medianMs.toFixed(2)} ms, mean ${without.loaded.meanMs.toFixed(2)} ms (bare ${without.bare.medianMs.toFixed(2)} ms, ${(without.loaded.medianMs / without.bare.medianMs).toFixed(2)} x)`,
				`  ratio              ${ratio.toFixed(2)} x (goal <= 1.3 x)`,
				`  trigger checks     ${(r.checksMs * 1000).toFixed(1)} µs per frame, ${((r.checksMs / r.loaded.medianMs) * 100).toFixed(2)} % of a frame`
			].join('\n')
		);
	} finally {
		await session.close();
	}
});
