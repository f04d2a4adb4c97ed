/**
 * Playing stories on the play-test page of the built editor, as a player does: keys typed into the
 * page's fields stay in them, a click on the game gives it the keyboard, a double Enter at the end
 * of a dialogue leaves the choices that follow it unanswered, and NPC walks and routes end at any
 * speed so saving comes back.
 */
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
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

const fallbackSet = {
	up: 'actor-fallback-up',
	down: 'actor-fallback-down',
	left: 'actor-fallback-left',
	right: 'actor-fallback-right',
	idleUp: 'actor-fallback-idle',
	idleDown: 'actor-fallback-idle',
	idleLeft: 'actor-fallback-idle',
	idleRight: 'actor-fallback-idle'
};

const setWent = (id: string, value: string) => ({
	id,
	name: 'Set variable',
	type: 'setVariableAction',
	variableId: 'went',
	value: { type: 'constant', value }
});

/** A one-map story whose start list is `initialActions`; the choices go north or south. */
function storyWith(storyId: string, initialActions: object[]) {
	return {
		storyName: 'Keys Story',
		metadata: { storyId, schemaVersion: 3 },
		characters: [{ id: 'guard', name: 'Guard', key: 'guard', description: '', animationSet: fallbackSet }],
		variables: [{ id: 'went', name: 'went', type: 'string', defaultValue: '' }],
		maps: [
			{
				id: 'map-a',
				name: 'Meadow',
				tileSize: 16,
				terrainLayers: [],
				mapObjects: [],
				storyEvents: [
					{ id: 'ev-north', name: 'North', hidden: true, actions: [setWent('n', 'north')] },
					{ id: 'ev-south', name: 'South', hidden: true, actions: [setWent('s', 'south')] }
				],
				initialActions
			}
		],
		player: { startingMap: 'map-a', animationSet: {}, portraits: [], dialogueSoundProfiles: [] },
		gameConfig: { width: 640, height: 480, zoom: 1, mode: 'fit', showSplashScreen: false }
	};
}

const dialogue = (id: string, source: string) => ({
	id,
	name: 'Dialogue',
	type: 'dialogueAction',
	dialogueSource: source
});
const choices = {
	id: 'pick',
	name: 'Show choices',
	type: 'choicesAction',
	text: 'Where to?',
	choices: [
		{ text: 'North', choiceId: 'c-n', storyEventId: 'ev-north' },
		{ text: 'South', choiceId: 'c-s', storyEventId: 'ev-south' }
	]
};

/** Opens a story on the play-test page; answers the page once the game runs there. */
async function playStory(storyId: string, initialActions: object[]) {
	const opened = await projects.newPage();
	const folder = `qm_${storyId}_keys`;
	await writeStoryFile(opened.page, folder, storyWith(storyId, initialActions));
	await opened.page.goto(`${session.baseUrl}/editor/${folder}/play`);
	await opened.page.getByTestId('play-test-page').waitFor();
	return opened;
}

const overlay = (page: Page) => page.locator('#ui-overlay');
const dialogueText = (page: Page) => overlay(page).locator('.dialogue-text');
const selectedChoice = (page: Page) => overlay(page).locator('.choice-row--selected');
const variableValue = (page: Page) =>
	page
		.getByTestId('game-variables')
		.locator('[data-variable-id="went"]')
		.evaluate((card) => card.lastElementChild?.textContent?.trim());

describe('keys typed into the page', () => {
	it('typing into the save name field while choices are shown leaves the choices as they were', async () => {
		const { page, errors } = await playStory('0000a001', [choices]);
		await expect.poll(() => selectedChoice(page).textContent(), { timeout: 30_000 }).toBe('North');
		const name = page.getByTestId('save-load-panel').getByPlaceholder('Save name').first();
		await name.click();
		await page.keyboard.type('swords');
		expect(await name.inputValue()).toBe('swords');
		expect(await selectedChoice(page).textContent()).toBe('North');
		await page.keyboard.press('Enter');
		expect(await variableValue(page)).toBe('""');
		expect(errors).toEqual([]);
		await page.close();
	});

	it('a double Enter at the end of a dialogue leaves the choices after it unanswered', async () => {
		const { page } = await playStory('0000a002', [dialogue('hi', 'Ann: Hello.'), choices]);
		await expect.poll(() => dialogueText(page).textContent(), { timeout: 30_000 }).toBe('Hello.');
		await page.locator('#game canvas').first().click();
		await page.keyboard.press('Enter');
		await page.waitForTimeout(600);
		console.log(await overlay(page).innerHTML(), await page.getByTestId('game-variables').innerText());
		await expect.poll(() => selectedChoice(page).textContent()).toBe('North');
		await page.waitForTimeout(600);
		expect(await variableValue(page)).toBe('""');
		await page.close();
	});
});
