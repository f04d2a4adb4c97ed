/**
 * The in-game overlay covers the game in the play test whatever the story's scale mode: a story
 * that fits its canvas, one that follows the page, and an old one without a game configuration
 * all show the start list's dialogue on screen over the game.
 */
import { afterAll, beforeAll, expect, it } from 'vitest';
import { startSession, type E2eSession } from './browser';
import { projectsFolderPages, writeStoryFile } from './projects-folder';

let session: E2eSession;
let projects: ReturnType<typeof projectsFolderPages>;

beforeAll(async () => {
	session = await startSession();
	projects = projectsFolderPages(session);
});
afterAll(async () => {
	await projects?.close();
	await session?.close();
});

const config = (mode: string) => ({ width: 1280, height: 960, zoom: 5, mode, showSplashScreen: false });

it.each([
	['fits its canvas', '000000f1', config('fit')],
	['follows the page', '000000f2', config('resize')],
	['has no game configuration', '000000f3', undefined]
])('a story that %s shows its dialogue over the game', async (_name, storyId, gameConfig) => {
	const { page, errors } = await projects.newPage();
	const folder = `qm_${storyId}_overlay`;
	await writeStoryFile(page, folder, {
		storyName: 'Overlay Story',
		metadata: { storyId, schemaVersion: 3 },
		maps: [
			{
				id: 'map-a',
				name: 'Meadow',
				tileSize: 16,
				terrainLayers: [],
				mapObjects: [],
				storyEvents: [],
				initialActions: [
					{ id: 'hi', type: 'dialogueAction', name: 'Dialogue', dialogueSource: 'Hello there' }
				]
			}
		],
		player: { startingMap: 'map-a' },
		...(gameConfig ? { gameConfig } : {})
	});
	await page.goto(`${session.baseUrl}/editor/${folder}/play`);
	const line = page.locator('#ui-overlay .dialogue-text');
	await expect.poll(() => line.textContent(), { timeout: 30_000 }).toBe('Hello there');
	const game = (await page.locator('#game').boundingBox())!;
	await expect.poll(async () => (await line.boundingBox())?.width ?? 0).toBeGreaterThan(100);
	const box = (await line.boundingBox())!;
	expect(box.x >= game.x && box.x + box.width <= game.x + game.width).toBe(true);
	expect(box.y >= game.y && box.y + box.height <= game.y + game.height).toBe(true);
	expect(errors).toEqual([]);
	await page.close();
});
