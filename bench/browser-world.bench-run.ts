/**
 * Terrain in the browser: one paint against a full rebuild through the tilemap, and the frame
 * time of a panned 256 x 256 map with 4 terrain layers against bare tilemaps of the same tiles.
 * Needs the built front end (`npx vite build`) and Debian's Chromium.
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

it('terrain in the browser', async () => {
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
		const stroke = await page.evaluate(() => qmHarness.benchStroke(256, 300));
		const lines = [
			'terrain stroke in the browser (256 x 256, 4 terrains, through the tilemap)',
			`  full rebuild        ${stroke.rebuildMs.toFixed(1)} ms`,
			`  one in-place paint  ${(stroke.paintMs * 1000).toFixed(1)} µs (in place: ${stroke.inPlace}, equals rebuild: ${stroke.same})`,
			`  ratio               ${Math.round(stroke.rebuildMs / stroke.paintMs)} x`
		];
		for (const size of [128, 256]) {
			const f = await page.evaluate((n) => qmHarness.benchFrames(n, 4, 150), size);
			lines.push(
				`map frame (${size} x ${size}, 4 terrain layers, 1280 x 720, panning a tile per frame)`,
				`  runtime   median ${f.runtime.medianMs.toFixed(2)} ms, mean ${f.runtime.meanMs.toFixed(2)} ms, ${f.runtime.tilesDrawn} tiles drawn (${f.runtimeLayers} tile layers)`,
				`  bare      median ${f.bare.medianMs.toFixed(2)} ms, mean ${f.bare.meanMs.toFixed(2)} ms, ${f.bare.tilesDrawn} tiles drawn (${f.bareLayers} tile layers)`,
				`  ratio     ${(f.runtime.medianMs / f.bare.medianMs).toFixed(2)} x`
			);
		}
		console.log(lines.join('\n'));
	} finally {
		await session.close();
	}
});
