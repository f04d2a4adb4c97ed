/**
 * Small stories played on the play-test page of the built editor (browser storage back-end), and
 * what a player reads off that page: the in-game overlay, the save panel and the variables list.
 */
import type { Page } from 'playwright-core';
import type { E2eSession } from './browser';
import { projectsFolderPages, writeStoryFile } from './projects-folder';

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

export const setWent = (id: string, value: string) => ({
	id,
	name: 'Set variable',
	type: 'setVariableAction',
	variableId: 'went',
	value: { type: 'constant', value }
});

export const dialogue = (id: string, source: string) => ({
	id,
	name: 'Dialogue',
	type: 'dialogueAction',
	dialogueSource: source
});

export interface StoryOptions {
	initialActions: object[];
	storyEvents?: object[];
	gameConfig?: object;
}

/**
 * A one-map story: a character "guard" (fallback art), a text variable "went" and the hidden
 * events "ev-north" and "ev-south" that set it.
 */
export function storyWith(storyId: string, { initialActions, storyEvents = [], gameConfig }: StoryOptions) {
	return {
		storyName: 'Playing Story',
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
					{ id: 'ev-south', name: 'South', hidden: true, actions: [setWent('s', 'south')] },
					...storyEvents
				],
				initialActions
			}
		],
		player: { startingMap: 'map-a', animationSet: {}, portraits: [], dialogueSoundProfiles: [] },
		gameConfig: gameConfig ?? { width: 640, height: 480, zoom: 1, mode: 'fit', showSplashScreen: false }
	};
}

/** Opens stories on the play-test page, each in a new page of one browser context. */
export function playTestStories(session: E2eSession) {
	const projects = projectsFolderPages(session);
	return {
		async play(storyId: string, options: StoryOptions) {
			const opened = await projects.newPage();
			const folder = `qm_${storyId}_playing`;
			await writeStoryFile(opened.page, folder, storyWith(storyId, options));
			await opened.page.goto(`${session.baseUrl}/editor/${folder}/play`);
			await opened.page.getByTestId('play-test-page').waitFor();
			return opened;
		},
		close: () => projects.close()
	};
}

export const overlay = (page: Page) => page.locator('#ui-overlay');
export const dialogueText = (page: Page) => overlay(page).locator('.dialogue-text');
export const advanceIndicator = (page: Page) => overlay(page).locator('.advance-indicator');
export const selectedChoice = (page: Page) => overlay(page).locator('.choice-row--selected');
export const saves = (page: Page) => page.getByTestId('save-load-panel');
export const newSaveName = (page: Page) => saves(page).getByPlaceholder('Save name').first();
/** Clicks the game's canvas, as a player does to play. */
export const clickGame = (page: Page) =>
	page
		.locator('#game canvas')
		.first()
		.click({ position: { x: 20, y: 20 } });

/** The "went" variable as the play-test page lists it. */
export const went = (page: Page) =>
	page
		.getByTestId('game-variables')
		.locator('[data-variable-id="went"]')
		.evaluate((card) => card.lastElementChild?.textContent?.trim());

/** Lets the page draw `count` frames. */
export const frames = (page: Page, count: number) =>
	page.evaluate(
		(n) =>
			new Promise<void>((resolve) => {
				let left = n;
				const step = () => (--left <= 0 ? resolve() : requestAnimationFrame(step));
				requestAnimationFrame(step);
			}),
		count
	);
