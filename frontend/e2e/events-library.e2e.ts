/**
 * The Events tab's side panel in the real workspace, in Chromium on the browser storage back-end:
 * an event made in the events library gets a Dialogue action through the picker, an Add event
 * action in "On start" names it through the event picker, story.json holds both, and play-testing shows the dialogue. The
 * player's preview on the map follows the start list as soon as it is reordered.
 */
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { findActiveMapSource } from './app-stores';
import { startSession, type E2eSession } from './browser';
import { projectsFolderPages, readStoryFile, writeStoryFile } from './projects-folder';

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
	variables?: Record<string, unknown>[];
	maps: {
		initialActions: Record<string, unknown>[];
		storyEvents: { id: string; name: string; actions: Record<string, unknown>[] }[];
	}[];
}

const readStory = (page: Page, folder: string) => readStoryFile<StoryFile>(page, folder);

const move = (id: string, x: number, y: number) => ({
	id,
	type: 'movePlayerAction',
	name: 'Move player',
	position: { x, y },
	instant: true,
	waitForCompletion: true
});

function storyJson(storyId: string) {
	return {
		storyName: 'Events Story',
		metadata: { storyId, schemaVersion: 3 },
		maps: [
			{
				id: 'map-a',
				name: 'Meadow',
				tileSize: 16,
				terrainLayers: [],
				mapObjects: [],
				initialActions: [move('near', 32, 48), move('far', 96, 64)],
				storyEvents: []
			}
		],
		player: { startingMap: 'map-a' },
		gameConfig: { width: 1280, height: 960, zoom: 5, mode: 'fit', showSplashScreen: false }
	};
}

/** Where the shown map scene has put the player (the preview in the editor). */
const playerAt = (page: Page) =>
	page.evaluate(() => {
		const scene = (
			window as unknown as { __qmActiveMap: { scene: { player?: { x: number; y: number } } | null } }
		).__qmActiveMap.scene;
		return scene?.player ? { x: Math.round(scene.player.x), y: Math.round(scene.player.y) } : null;
	});

it('an event made in the library, added from "On start", plays its dialogue in the play test', async () => {
	const { page, errors } = await projects.newPage();
	const folder = 'qm_000000e1_events';
	await writeStoryFile(page, folder, storyJson('000000e1'));
	await page.goto(`${session.baseUrl}/editor/${folder}/maps/map-a`);
	await page.getByTestId('map-editor-side-panel').waitFor();
	await page.locator('#game canvas').first().waitFor();
	await page.getByRole('button', { name: 'Events', exact: true }).click();
	const panel = page.getByTestId('actions-side-panel');
	await panel.getByRole('tab', { name: 'On start', selected: true }).waitFor();

	// The preview stands where the whole start list leaves the player, and follows a reorder at once.
	expect(await page.evaluate(`(${findActiveMapSource})()`)).toBe(true);
	await expect.poll(() => playerAt(page)).toEqual({ x: 96, y: 64 });
	const far = panel.locator('[role="row"][data-action-id="far"]');
	await far.click({ position: { x: 300, y: 8 } });
	await far.click({ button: 'right', position: { x: 300, y: 8 } });
	await page.locator('[data-action-context-menu] [role="menuitem"]', { hasText: 'Move' }).first().hover();
	await page.locator('[data-action-context-menu] [role="menuitem"]', { hasText: 'Move up' }).click();
	await expect.poll(() => playerAt(page)).toEqual({ x: 32, y: 48 });

	// A new event in the library, renamed in place.
	await panel.getByRole('tab', { name: 'Events library' }).click();
	await panel.getByText('Create an event to get started!').waitFor();
	await panel.getByRole('button', { name: '+ Create event' }).click();
	const card = panel.getByTestId('story-event-card');
	await card.getByRole('button', { name: 'Event 1' }).click();
	await card.getByRole('textbox', { name: 'Event name' }).fill('Greeting');
	await page.keyboard.press('Enter');
	await card.getByRole('button', { name: 'Greeting', exact: true }).waitFor();

	// A Dialogue action in the event, through the picker, with its line typed on its page.
	await card.getByRole('button', { name: '+ Action...' }).click();
	const picker = page.getByRole('dialog', { name: 'Add game action' });
	await picker.getByPlaceholder('Search actions...').waitFor();
	await page.keyboard.type('dialo');
	await picker.locator('[data-action-type="dialogueAction"]').click();
	await page.waitForURL(/\/maps\/map-a\/[a-z0-9]+\?bc=event/);
	const script = page.getByTestId('dialogue-script-editor');
	await script.click();
	await page.keyboard.type('Hello from the gate');
	await expect
		.poll(async () => (await readStory(page, folder)).maps[0].storyEvents[0]?.actions[0]?.dialogueSource)
		.toBe('Hello from the gate');

	// Back on the panel (still on the library), the card lists the new action with its line.
	await page.goBack();
	await panel.getByRole('tab', { name: 'Events library', selected: true }).waitFor();
	await card.locator('[role="row"]').filter({ hasText: 'Hello from the gate' }).waitFor();
	if (shots) await page.screenshot({ path: `${shots}/events-library.png` });

	// Then an Add event action in "On start" naming it.
	await panel.getByRole('tab', { name: 'On start' }).click();
	await panel.getByTestId('add-action-buttons').getByRole('button', { name: '+ Action...' }).click();
	await picker.getByPlaceholder('Search actions...').waitFor();
	await page.keyboard.type('add event');
	await picker.locator('[data-action-type="addStoryEventAction"]').click();
	await page.waitForURL(/\/maps\/map-a\/[a-z0-9]+\?bc=start$/);
	const form = page.getByTestId('action-parameter-form');
	await form.getByRole('combobox', { name: 'Event' }).click();
	await page
		.getByRole('listbox', { name: 'Events' })
		.getByRole('option', { name: /Greeting/ })
		.click();
	await form.getByRole('combobox', { name: 'Event' }).filter({ hasText: 'Greeting' }).waitFor();

	// story.json: the event with its line, and the start list's new last action naming it.
	await expect
		.poll(async () => {
			const map = (await readStory(page, folder)).maps[0];
			const add = map.initialActions.at(-1)!;
			return { type: add.type, named: !!add.storyEventId && add.storyEventId === map.storyEvents[0]?.id };
		})
		.toEqual({ type: 'addStoryEventAction', named: true });
	const saved = (await readStory(page, folder)).maps[0];
	expect(saved.storyEvents).toMatchObject([
		{ name: 'Greeting', actions: [{ type: 'dialogueAction', dialogueSource: 'Hello from the gate' }] }
	]);
	expect(saved.initialActions.map((action) => action.id).slice(0, 2)).toEqual(['far', 'near']);
	if (shots) await page.screenshot({ path: `${shots}/events-library-add-event.png` });

	// The play test plays the start list: the event's dialogue is on screen.
	await page.getByRole('tab', { name: 'Play' }).click();
	await page.waitForURL(/\/play$/);
	const line = page.getByTestId('workspace-game-area').locator('#ui-overlay .dialogue-text');
	await expect.poll(() => line.textContent(), { timeout: 30_000 }).toBe('Hello from the gate');
	// On screen over the game, not only in the page.
	const box = (await line.boundingBox())!;
	const game = (await page.locator('#game').boundingBox())!;
	expect(box.width).toBeGreaterThan(100);
	expect(box.x >= game.x && box.x + box.width <= game.x + game.width).toBe(true);
	if (shots) await page.screenshot({ path: `${shots}/events-library-play.png` });
	expect(errors).toEqual([]);
	await page.close();
});

it("a variable made in the Variables tab is listed on the project's variables page and saved", async () => {
	const { page, errors } = await projects.newPage();
	const folder = 'qm_000000e2_variables';
	await writeStoryFile(page, folder, storyJson('000000e2'));
	await page.goto(`${session.baseUrl}/editor/${folder}/maps/map-a`);
	await page.getByTestId('map-editor-side-panel').waitFor();
	await page.getByRole('button', { name: 'Events', exact: true }).click();
	const panel = page.getByTestId('actions-side-panel');
	await panel.getByRole('tab', { name: 'Variables' }).click();
	await panel.getByText('No variables in this map yet.').waitFor();
	await panel.getByRole('button', { name: '+ Create' }).click();
	const dialog = page.getByRole('dialog', { name: 'Create variable' });
	await dialog.getByPlaceholder('E.g. has key').fill('Coins');
	await dialog.getByRole('radio', { name: 'number' }).check();
	await dialog.locator('input[type="number"]').fill('5');
	await dialog.getByRole('button', { name: 'Create variable' }).click();
	await panel.getByRole('region', { name: 'Map variables' }).getByRole('button', { name: 'Coins' }).waitFor();
	if (shots) await page.screenshot({ path: `${shots}/map-variables.png` });

	await panel.getByRole('button', { name: 'View all' }).click();
	await page.waitForURL(/\/project-assets\/variables$/);
	const variablesPage = page.getByTestId('global-variables-page');
	await variablesPage
		.getByRole('region', { name: 'Meadow' })
		.getByRole('button', { name: 'Coins' })
		.waitFor();
	expect(await variablesPage.locator('input[type="number"]').inputValue()).toBe('5');
	if (shots) await page.screenshot({ path: `${shots}/variables-page.png` });
	await expect
		.poll(async () => (await readStory(page, folder)).variables)
		.toEqual([{ id: expect.any(String), name: 'Coins', type: 'number', defaultValue: 5, mapId: 'map-a' }]);
	expect(errors).toEqual([]);
	await page.close();
});
