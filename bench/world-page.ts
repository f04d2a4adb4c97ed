import { rm } from 'node:fs/promises';
import type { Page } from 'playwright-core';
import { startSession } from '../frontend/e2e/browser';
import { buildTestPage } from '../frontend/e2e/test-pages/build';
import type { RuntimeHarness } from '../frontend/e2e/world-page/harness';

declare const qmHarness: RuntimeHarness;

/** A story of one empty 16 px map with a tileset and two autotiles; the harness draws the art. */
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

/**
 * Builds the world test page, plays its story at 1280 x 720 in play mode and hands `measure` the
 * page (the harness is `window.qmHarness`); everything is taken down afterwards.
 */
export async function withWorldPage(measure: (page: Page) => Promise<void>): Promise<void> {
	const root = await buildTestPage('world-page');
	const session = await startSession(root);
	try {
		const { page } = await session.newPage();
		await page.setViewportSize({ width: 1280, height: 720 });
		await page.goto(session.baseUrl + '/play');
		await page.waitForFunction(() => 'qmHarness' in window);
		await page.evaluate(() => {
			const game = document.getElementById('game')!;
			game.style.width = '1280px';
			game.style.height = '720px';
		});
		await page.evaluate((s) => qmHarness.start(s as never), story);
		await measure(page);
	} finally {
		await session.close();
		await rm(root, { recursive: true, force: true });
	}
}
