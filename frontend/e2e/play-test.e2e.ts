/**
 * The play-test page of the built editor (browser storage back-end): the workspace's game restarts
 * in the play-test mode, the page lists the game's variables live, "Restart game" plays the start
 * map's actions again, and the save slots save and load the running game.
 */
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { findStoryStoreSource } from './app-stores';
import { startSession, type E2eSession } from './browser';

let session: E2eSession;

beforeAll(async () => {
	session = await startSession();
});
afterAll(async () => {
	await session?.close();
});

/** Page-side source: gives the open story variables and a start list that sets one of them. */
const addVariablesSource = `
() => {
	const store = window.__qmStoryStore;
	let story;
	store.subscribe((v) => (story = v))();
	story.variables = [
		{ id: 'met', name: 'met the keeper', type: 'boolean', defaultValue: false },
		{ id: 'gold', name: 'gold', type: 'number', defaultValue: 0 },
		{ id: 'motto', name: 'motto', type: 'string', defaultValue: '' }
	];
	const start = story.maps.find((map) => map.id === story.player.startingMap) ?? story.maps[0];
	start.initialActions = [
		{ id: 'meet', name: 'Set variable', type: 'setVariableAction', variableId: 'met', value: { type: 'constant', value: true } }
	];
	store.set(story);
}`;

interface PlayWindow {
	game?: { variables: { set(id: string, value: unknown): void } };
}

/** The variable cards as the page shows them: name, type badge, value. */
const variableCards = (page: Page) =>
	page
		.getByTestId('game-variables')
		.locator('[data-variable-id]')
		.evaluateAll((cards) =>
			cards.map((card) => Array.from(card.children, (part) => part.textContent?.trim()).join(' | '))
		);

it('plays the project on the play-test page: mode, variables, restart and save slots', async () => {
	const { page, context, errors } = await session.newPage();
	await context.addInitScript(() => {
		(window as unknown as Record<string, unknown>).showDirectoryPicker = async () => {
			const opfs = await navigator.storage.getDirectory();
			return opfs.getDirectoryHandle('projects', { create: true });
		};
	});
	try {
		await page.goto(session.baseUrl + '/editor');
		await page.getByRole('button', { name: 'Projects folder: /Not set' }).click();
		await page.getByRole('button', { name: '+ New project' }).click();
		const dialog = page.getByRole('dialog', { name: 'New project' });
		await dialog.getByPlaceholder('Project name').fill('Play Story');
		await dialog.getByRole('button', { name: 'Create Project' }).click();
		await page.waitForURL(/\/maps\/[^/]+$/);
		await page.locator('#game canvas:not(#grid-overlay-canvas)').waitFor();
		expect(await page.evaluate(`(${findStoryStoreSource})('Play Story')`)).toBe(true);
		await page.evaluate(`(${addVariablesSource})()`);

		// The Play tab: the page, and the game restarted in the play-test mode with the overlay.
		await page.getByRole('tab', { name: 'Play' }).click();
		await page.waitForURL(/\/play$/);
		const panel = page.getByTestId('play-test-page');
		await panel.getByRole('heading', { name: 'Play test' }).waitFor();
		await panel.getByText('The game runs in play mode on the right while you test.').waitFor();
		await page.getByTestId('workspace-game-area').getByRole('button', { name: 'Menu' }).waitFor();
		await expect
			.poll(() => variableCards(page))
			.toEqual(['met the keeper | Switch | true', 'gold | Number | 0', 'motto | Text | ""']);
		expect(await panel.getByTestId('variable-count').textContent()).toBe('3');

		// A value changed in the game shows; a restart plays the start list again.
		await page.evaluate(() => (window as unknown as PlayWindow).game!.variables.set('met', false));
		await expect.poll(() => variableCards(page)).toContain('met the keeper | Switch | false');
		await panel.getByRole('button', { name: 'Restart game' }).click();
		await expect.poll(() => variableCards(page)).toContain('met the keeper | Switch | true');

		// Save now, change the game, load the slot back.
		await page.evaluate(() => (window as unknown as PlayWindow).game!.variables.set('gold', 7));
		await expect.poll(() => variableCards(page)).toContain('gold | Number | 7');
		const saves = panel.getByTestId('save-load-panel');
		await saves.getByPlaceholder('Save name').first().fill('Before the gate');
		await saves.getByTestId('create-save').click();
		const slot = saves.locator('[data-slot-id]');
		await expect.poll(() => slot.locator('input').inputValue()).toBe('Before the gate');
		await page.evaluate(() => (window as unknown as PlayWindow).game!.variables.set('gold', 99));
		await expect.poll(() => variableCards(page)).toContain('gold | Number | 99');
		await slot.getByRole('button', { name: 'Load' }).click();
		const confirm = page.getByRole('dialog', { name: 'Load save?' });
		await confirm
			.getByText('Loading "Before the gate" will replace your current in-game progress.')
			.waitFor();
		await confirm.getByRole('button', { name: 'Load' }).click();
		await expect.poll(() => variableCards(page)).toContain('gold | Number | 7');
		await page.screenshot({ path: '/tmp/qm-play-test.png' });
		expect(errors).toEqual([]);
	} finally {
		await context.close();
	}
}, 240_000);
