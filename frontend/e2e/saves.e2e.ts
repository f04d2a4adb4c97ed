import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { encodeWav } from '../../scripts/lib/pixels.mjs';
import { startSession, type E2eSession } from './browser';
import { testPageRoot } from './test-pages/roots';
import { serveFixtures, type FixtureFile } from './fixture-files';

// A game saved in the browser and loaded again after the story gained a variable: the real
// runtime, the real Save game and Load game actions, and local storage.

const map = (id: string) => ({
	id,
	name: id,
	tileSize: 16,
	terrainLayers: [],
	mapObjects: [],
	initialActions: [{ id: `start-${id}`, type: 'waitTimerAction', duration: 0 }],
	storyEvents: []
});

const story = (variables: object[]) => ({
	metadata: { storyId: 'save0001', schemaVersion: 3 },
	storyName: 'Saves',
	characters: [],
	animations: [],
	images: [],
	audio: [{ id: 'theme', name: 'theme', key: 'aud-1-theme.wav' }],
	terrainTilesets: [],
	terrains: [],
	mapObjects: [],
	variables,
	maps: [map('map-a'), map('map-b')],
	player: { startingMap: 'map-a', animationSet: {}, portraits: [], dialogueSoundProfiles: [] },
	gameConfig: { width: 640, height: 480, zoom: 1, mode: 'envelope', showSplashScreen: false }
});

const gold = { id: 'gold', name: 'gold', type: 'number', defaultValue: 0 };
const lives = { id: 'lives', name: 'lives', type: 'number', defaultValue: 3 };
const fixtures: Record<string, FixtureFile> = {
	'/__fixtures/before.json': { type: 'application/json', body: JSON.stringify(story([gold])) },
	'/__fixtures/after.json': { type: 'application/json', body: JSON.stringify(story([gold, lives])) },
	'/__fixtures/assets/index.json': { type: 'application/json', body: '["aud-1-theme.wav"]' },
	'/__fixtures/assets/aud-1-theme.wav': { type: 'audio/wav', body: encodeWav(new Array(800).fill(0), 8000) }
};

let session: E2eSession;

beforeAll(async () => {
	session = await startSession(testPageRoot('game-page'), serveFixtures(fixtures));
});
afterAll(async () => {
	await session?.close();
});

async function openGame(page: Page, storyFile: string): Promise<void> {
	const search = new URLSearchParams({ story: `/__fixtures/${storyFile}`, assets: '/__fixtures/assets' });
	await page.goto(`${session.baseUrl}/play?${search}`);
	await page.waitForFunction(() => window.__e2e?.activeScene()?.sceneCreated === true, null, {
		timeout: 20_000
	});
}

/** Plays one action on the active map's runner, as an event would. */
function playAction(page: Page, action: { type: string } & Record<string, unknown>): Promise<void> {
	return page.evaluate((entry) => {
		void window.__e2e!.activeScene()!.storyRunner.playActions([{ id: 'e2e-action', ...entry }]);
	}, action);
}

function gameState(page: Page) {
	return page.evaluate(() => {
		const game = window.game!;
		const scene = window.__e2e!.activeScene();
		return {
			map: scene?.scene.key ?? null,
			player: scene ? [scene.player.x, scene.player.y] : null,
			variables: Object.fromEntries(game.variables.variables.map((v) => [v.id, v.value])),
			music: game.musicManager.activeBgMusicId,
			initialActionRuns: { ...window.__e2e!.initialActionRuns }
		};
	});
}

describe('save and load in the browser', () => {
	it('loads the saved map, position, variables and music; restored maps skip their initial actions', async () => {
		const { page, errors } = await session.newPage();
		await openGame(page, 'before.json');
		await expect.poll(() => gameState(page).then((s) => s.initialActionRuns)).toEqual({ 'map-a': 1 });

		// Play: gain gold, start the music, walk over to map-b and stand somewhere, then save.
		await page.evaluate(async () => {
			window.game!.variables.set('gold', 5);
			window.game!.musicManager.setBgMusic({ audioId: 'theme' });
			await window.__e2e!.switchMap('map-b');
			window.__e2e!.activeScene()!.player.setPosition(40.5, 72.25);
		});
		await playAction(page, { type: 'saveGameAction', slotId: 'slot-2', label: 'Before the cave' });
		await expect
			.poll(() => page.evaluate(() => localStorage.getItem('qm-save-index-save0001')))
			.toBe('["slot-2"]');
		const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('qm-save-save0001-slot-2')!));
		expect(stored).toMatchObject({
			version: 2,
			storyId: 'save0001',
			slotId: 'slot-2',
			label: 'Before the cave',
			activeMapId: 'map-b',
			playerPosition: { x: 40.5, y: 72.25 },
			variables: [{ id: 'gold', value: 5 }],
			activeBgMusicId: 'theme'
		});
		expect(Object.keys(stored.mapSnapshots).sort()).toEqual(['map-a', 'map-b']);

		// Later the story gains a variable; a new session plays on before loading the save.
		await openGame(page, 'after.json');
		await page.evaluate(() => window.game!.variables.set('gold', 9));
		await expect.poll(() => gameState(page).then((s) => s.initialActionRuns)).toEqual({ 'map-a': 1 });
		await playAction(page, { type: 'loadGameAction', slotId: 'slot-2' });
		await expect.poll(() => gameState(page).then((s) => s.map)).toBe('map-b');
		await expect
			.poll(() => gameState(page))
			.toEqual({
				map: 'map-b',
				player: [40.5, 72.25],
				variables: { gold: 5, lives: 3 },
				music: 'theme',
				initialActionRuns: { 'map-a': 1 }
			});

		// The other visited map comes back from its snapshot too, without its initial actions.
		await page.evaluate(() => window.__e2e!.switchMap('map-a'));
		const after = await gameState(page);
		expect([after.map, after.initialActionRuns]).toEqual(['map-a', { 'map-a': 1 }]);
		expect(errors).toEqual([]);
		// Two page loads of the game on a busy machine.
	}, 120_000);
});
