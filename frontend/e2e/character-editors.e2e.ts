/**
 * The NPC editor in the real workspace (Chromium, browser storage back-end): renaming an NPC whose
 * portrait a dialogue shows moves the script to the new key, so the play-test still shows that
 * portrait; removing an animation another NPC also uses leaves it in the story for that NPC.
 */
import { afterAll, beforeAll, expect, it } from 'vitest';
import { pngFrom } from '../../scripts/lib/pixels.mjs';
import defaultStory from '../model/fixtures/default-story.json';
import { startSession, type E2eSession } from './browser';
import { overlay } from './play-test-stories';
import { projectsFolderPages, readStoryFile, writeRootFile, writeStoryFile } from './projects-folder';

let session: E2eSession;
let projects: ReturnType<typeof projectsFolderPages>;
const shots = process.env.QM_SCREENSHOTS;

beforeAll(async () => {
	session = await startSession();
	projects = projectsFolderPages(session);
});
afterAll(async () => {
	await projects?.close();
	await session?.close();
});

interface StoryFile {
	animations: { id: string }[];
	characters: {
		id: string;
		name: string;
		key: string;
		animations: string[];
		animationSet: Record<string, string>;
	}[];
	maps: { initialActions: { dialogueSource?: string }[] }[];
}

function castStory(storyId: string) {
	const layout = structuredClone(defaultStory.gameUI.dialogLayouts[0]);
	layout.portrait = { enabled: true, style: 'box', side: 'left', vertical: 'above' };
	const strip = (id: string) => ({
		id,
		name: id,
		url: 'face.png',
		frameWidth: 16,
		frameHeight: 16,
		frameRate: 4
	});
	return {
		storyName: 'Cast Story',
		metadata: { storyId, schemaVersion: 3 },
		images: [{ id: 'img-happy', name: 'happy face', url: 'face.png', hidden: true }],
		animations: [strip('walk'), { ...strip('shared'), hidden: true }],
		characters: [
			{
				id: 'bob',
				name: 'Bob',
				key: 'bob',
				description: '',
				animations: ['shared', 'walk'],
				animationSet: { down: 'shared', left: 'walk' },
				portraits: [{ id: 'p1', name: 'Happy', key: 'happy', sourceType: 'static', assetId: 'img-happy' }],
				dialogueSoundProfiles: []
			},
			{
				id: 'al',
				name: 'Al',
				key: 'al',
				description: '',
				animations: ['shared'],
				animationSet: { down: 'shared' }
			}
		],
		gameUI: { ...structuredClone(defaultStory.gameUI), dialogLayouts: [layout] },
		maps: [
			{
				id: 'map-a',
				name: 'Meadow',
				tileSize: 16,
				terrainLayers: [],
				mapObjects: [],
				storyEvents: [],
				initialActions: [
					{
						id: 'talk',
						name: 'Dialogue',
						type: 'dialogueAction',
						dialogueSource: '@portrait bob happy\nBob: Hello there'
					}
				]
			}
		],
		player: { startingMap: 'map-a', animationSet: {}, portraits: [], dialogueSoundProfiles: [] },
		gameConfig: { width: 640, height: 480, zoom: 1, mode: 'fit', showSplashScreen: false }
	};
}

it('renames an NPC a dialogue shows, and removes a shared animation; the play-test still shows the portrait', async () => {
	const { page, errors } = await projects.newPage();
	const folder = 'qm_000000f2_cast';
	await writeStoryFile(page, folder, castStory('000000f2'));
	const face = pngFrom(16, 16, (x: number, y: number) => [230, 180 + (x % 4) * 10, 40 + y * 5, 255]);
	await writeRootFile(page, `${folder}/assets/face.png`, Array.from(face));

	await page.goto(`${session.baseUrl}/editor/${folder}/project-assets/npcs`);
	await page.getByTestId('asset-grid-card').filter({ hasText: 'Bob' }).click();
	const editor = page.getByTestId('npc-editor');
	await editor.waitFor();
	const name = editor.getByPlaceholder('NPC name...');
	await name.fill('Robert');
	await name.press('Tab');

	// The animation list in the story's order, not the NPC's.
	const rows = editor.getByTestId('editable-item-list').first().locator('li');
	await expect
		.poll(() => rows.evaluateAll((items) => items.map((item) => item.getAttribute('data-item-id'))))
		.toEqual(['walk', 'shared']);
	await rows.last().hover();
	await rows.last().getByRole('button', { name: 'Delete shared' }).click();
	await page.getByRole('dialog', { name: 'Delete shared' }).getByRole('button', { name: 'Delete' }).click();
	await expect.poll(() => rows.count()).toBe(1);
	if (shots) await page.screenshot({ path: `${shots}/npc-editor.png` });

	// The autosave writes what the user sees.
	const story = () => readStoryFile<StoryFile>(page, folder);
	await expect.poll(async () => (await story()).characters[0].key, { timeout: 10_000 }).toBe('robert');
	await expect
		.poll(async () => (await story()).characters[0].animations, { timeout: 10_000 })
		.toEqual(['walk']);
	const saved = await story();
	expect(saved.characters[0]).toMatchObject({ name: 'Robert', animationSet: { down: '', left: 'walk' } });
	expect(saved.characters[1]).toMatchObject({
		key: 'al',
		animations: ['shared'],
		animationSet: { down: 'shared' }
	});
	expect(saved.animations.map((animation) => animation.id)).toEqual(['walk', 'shared']);
	expect(saved.maps[0].initialActions[0].dialogueSource).toBe('@portrait robert happy\nBob: Hello there');

	// The play-test shows the line with Robert's portrait.
	await page.goto(`${session.baseUrl}/editor/${folder}/play`);
	await page.getByTestId('play-test-page').waitFor();
	const box = overlay(page).locator('.dialogue-box-root');
	await box.waitFor({ timeout: 15_000 });
	await expect
		.poll(() => overlay(page).locator('.dialogue-text').textContent(), { timeout: 15_000 })
		.toBe('Hello there');
	const portrait = box.locator('.portrait-frame img.portrait-image');
	await expect
		.poll(() => portrait.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth))
		.toBe(16);
	expect(await portrait.getAttribute('alt')).toBe('Happy');
	if (shots) await page.screenshot({ path: `${shots}/npc-rename-play-test.png` });
	expect(errors).toEqual([]);
});
