/**
 * The NPC editor in the real workspace (Chromium, browser storage back-end): renaming an NPC whose
 * portrait a dialogue shows moves the script to the new key, so the play-test still shows that
 * portrait; removing an animation another NPC also uses leaves it in the story for that NPC. Two
 * NPCs made with one name get keys of their own, so renaming either moves only its own lines.
 */
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { pngFrom } from '../../scripts/lib/pixels.mjs';
import defaultStory from '../model/fixtures/default-story.json';
import { startSession, type E2eSession } from './browser';
import { advanceIndicator, clickGame, overlay } from './play-test-stories';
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

/** A story with a Dialogue of two pages for the first Bob, one of them with a capitalised command. */
function twoBobsStory(storyId: string) {
	const story = castStory(storyId) as unknown as Record<string, unknown>;
	story.storyName = 'Two Bobs';
	story.images = [];
	story.animations = [];
	story.characters = [];
	(story.maps as { initialActions: { dialogueSource: string }[] }[])[0].initialActions[0].dialogueSource =
		'@portrait bob portrait_1\nBob: Hello there\n\n@Portrait bob portrait_1\nBob: Still me';
	return story;
}

/** Makes an NPC with "+ Create" on the NPC list: a static sprite, the name given. */
async function createNpc(page: Page, name: string) {
	await page.getByTestId('project-assets-page').getByRole('button', { name: '+ Create' }).click();
	const dialog = page.getByRole('dialog', { name: 'Create NPC' });
	await dialog.getByPlaceholder('NPC name...').fill(name);
	await dialog.getByLabel('Static').check();
	const sprite = pngFrom(16, 16, () => [90, 90, 200, 255]);
	await dialog
		.locator('input[type="file"]')
		.setInputFiles({ name: 'sprite.png', mimeType: 'image/png', buffer: sprite });
	await dialog.getByRole('button', { name: 'Replace asset' }).waitFor();
	await dialog.getByRole('button', { name: 'Create NPC' }).click();
	await dialog.waitFor({ state: 'hidden' });
}

/** Gives the NPC of the nth card a portrait ("Portrait 1") whose picture is `size` pixels wide (16: orange, else blue). */
async function addPortrait(page: Page, card: number, size: number) {
	await page.getByTestId('asset-grid-card').nth(card).click();
	const editor = page.getByTestId('npc-editor');
	await editor.getByRole('button', { name: 'Add portrait' }).click();
	const modal = page.getByRole('dialog', { name: 'Edit portrait' });
	const picture = pngFrom(size, size, () => (size === 16 ? [240, 140, 30, 255] : [40, 90, 230, 255]));
	await modal
		.locator('input[type="file"]')
		.setInputFiles({ name: `face ${size}.png`, mimeType: 'image/png', buffer: picture });
	await modal.getByRole('button', { name: 'Replace portrait image' }).waitFor();
	await modal.getByRole('button', { name: 'Done' }).click();
	await modal.waitFor({ state: 'hidden' });
	await page.getByRole('button', { name: 'Back' }).click();
	await page.getByTestId('project-assets-page').waitFor();
}

/** Renames the NPC of the nth card in its editor. */
async function renameNpc(page: Page, card: number, name: string) {
	await page.getByTestId('asset-grid-card').nth(card).click();
	const field = page.getByTestId('npc-editor').getByPlaceholder('NPC name...');
	await field.fill(name);
	await field.press('Tab');
	await page.getByRole('button', { name: 'Back' }).click();
	await page.getByTestId('project-assets-page').waitFor();
}

/** Plays the story: each of its two pages shows a portrait as wide as given (0: none). */
async function playShowsPortraits(page: Page, folder: string, widths: number[]) {
	await page.goto(`${session.baseUrl}/editor/${folder}/play`);
	await page.getByTestId('play-test-page').waitFor();
	const text = overlay(page).locator('.dialogue-text');
	await text.waitFor({ timeout: 30_000 });
	await clickGame(page);
	const portrait = overlay(page).locator('.dialogue-box-root .portrait-frame img.portrait-image');
	const width = async () =>
		(await portrait.count()) === 0
			? 0
			: portrait.evaluate((img: HTMLImageElement) => (img.complete ? img.naturalWidth : -1));
	for (const [index, line] of ['Hello there', 'Still me'].entries()) {
		if (index > 0) await page.keyboard.press('Enter');
		await expect.poll(() => text.textContent(), { timeout: 15_000 }).toBe(line);
		await advanceIndicator(page).waitFor({ timeout: 15_000 });
		await expect.poll(width, { timeout: 10_000 }).toBe(widths[index]);
	}
}

it('two NPCs made as "Bob" get keys of their own: renaming either moves only its own lines, capitalised commands too', async () => {
	const { page, errors } = await projects.newPage();
	const folder = 'qm_000000f3_bobs';
	await writeStoryFile(page, folder, twoBobsStory('000000f3'));
	await page.goto(`${session.baseUrl}/editor/${folder}/project-assets/npcs`);
	await page.getByTestId('project-assets-page').waitFor();
	await createNpc(page, 'Bob');
	await createNpc(page, 'Bob');
	await expect.poll(() => page.getByTestId('asset-grid-card').count()).toBe(2);
	// The first Bob's portrait is 16 px wide, the second's 24 px.
	await addPortrait(page, 0, 16);
	await addPortrait(page, 1, 24);

	const story = () => readStoryFile<StoryFile>(page, folder);
	const keys = async () => (await story()).characters.map((npc) => npc.key);
	await expect.poll(keys, { timeout: 10_000 }).toEqual(['bob', 'bob_2']);

	// Renaming the second Bob leaves the first one's lines alone.
	await renameNpc(page, 1, 'Robert');
	await expect.poll(keys, { timeout: 10_000 }).toEqual(['bob', 'robert']);
	expect((await story()).maps[0].initialActions[0].dialogueSource).toBe(
		'@portrait bob portrait_1\nBob: Hello there\n\n@Portrait bob portrait_1\nBob: Still me'
	);
	await playShowsPortraits(page, folder, [16, 16]);
	if (shots) await page.screenshot({ path: `${shots}/two-bobs-play-test.png` });

	// Renaming the first Bob takes both of his lines along.
	await page.goto(`${session.baseUrl}/editor/${folder}/project-assets/npcs`);
	await page.getByTestId('project-assets-page').waitFor();
	await renameNpc(page, 0, 'Bobby');
	await expect.poll(keys, { timeout: 10_000 }).toEqual(['bobby', 'robert']);
	expect((await story()).maps[0].initialActions[0].dialogueSource).toBe(
		'@portrait bobby portrait_1\nBob: Hello there\n\n@Portrait bobby portrait_1\nBob: Still me'
	);
	await playShowsPortraits(page, folder, [16, 16]);
	if (shots) await page.screenshot({ path: `${shots}/two-bobs-renamed-play-test.png` });
	expect(errors).toEqual([]);
	await page.close();
}, 180_000);
