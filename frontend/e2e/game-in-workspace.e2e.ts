/**
 * The game container inside the editor's project workspace (the built editor on the browser
 * storage back-end): the map route shows the game without the in-game overlay, the play-test
 * route plays it with the overlay and its menu. A new project opens, and a map created in it is
 * shown, without a warning about the map scenes.
 */
import { afterAll, beforeAll, expect, it } from 'vitest';
import { findActiveMapSource } from './app-stores';
import { startSession, type E2eSession } from './browser';
import { projectsPickerScript } from './projects-folder';

let session: E2eSession;
const shots = process.env.QM_SCREENSHOTS;

beforeAll(async () => {
	session = await startSession();
});
afterAll(async () => {
	await session?.close();
});

it('runs the project game in the workspace, with the in-game menu on the play-test page', async () => {
	const { page, context } = await session.newPage();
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
		await dialog.getByPlaceholder('Project name').fill('Container Story');
		await dialog.getByRole('button', { name: 'Create Project' }).click();
		await page.waitForURL(/\/maps\/first-map-rakjdawa$/);

		// The map route is the editor mode: the game runs, without the in-game overlay. (The map
		// editor lays its grid canvas over the game's inside "#game".)
		const area = page.getByTestId('workspace-game-area');
		const gameCanvas = area.locator('#game canvas:not(#grid-overlay-canvas)');
		await gameCanvas.waitFor();
		expect(await area.locator('#ui-overlay').count()).toBe(0);
		expect(await area.getByRole('button', { name: 'Menu' }).count()).toBe(0);
		if (shots) await page.screenshot({ path: `${shots}/workspace-map.png` });

		// The play-test page plays the game with the overlay: the menu names the story.
		const playUrl = page.url().replace(/\/maps\/.*$/, '/play');
		await page.goto(playUrl);
		// The page restarts the game: for a frame the old canvas may still be there beside the new one.
		await expect.poll(() => gameCanvas.count()).toBe(1);
		await area.getByRole('button', { name: 'Menu' }).click();
		const menu = page.locator('dialog.game-menu');
		await expect.poll(() => menu.locator('h2').textContent()).toBe('Container Story');
		if (shots) await page.screenshot({ path: `${shots}/workspace-play-menu.png` });
		await menu.getByRole('button', { name: 'Continue story' }).click();
		await expect.poll(() => menu.evaluate((d: HTMLDialogElement) => d.open)).toBe(false);
	} finally {
		await context.close();
	}
	// Two games start one after the other on a busy machine: allow for it.
}, 180_000);

it('opens a new project and creates a map without a scene warning; the new map is shown and the editor rests', async () => {
	const { page, context } = await session.newPage();
	await context.addInitScript(projectsPickerScript);
	const logs: string[] = [];
	page.on('console', (message) => logs.push(message.text()));
	const sceneWarnings = () =>
		logs.filter((line) => /Scene never appeared|Could not return switched map scene|timed out/.test(line));
	try {
		await page.goto(session.baseUrl + '/editor');
		await page.getByRole('button', { name: 'Projects folder: /Not set' }).click();
		await page.getByRole('button', { name: '+ New project' }).click();
		const dialog = page.getByRole('dialog', { name: 'New project' });
		await dialog.getByPlaceholder('Project name').fill('Second Map Story');
		await dialog.getByRole('button', { name: 'Create Project' }).click();
		await page.waitForURL(/\/maps\/first-map-rakjdawa$/);
		await expect.poll(() => page.evaluate(`(${findActiveMapSource})()`)).toBe(true);
		await expect
			.poll(() => page.evaluate('window.__qmActiveMap.scene?.scene.key'))
			.toBe('first-map-rakjdawa');
		expect(sceneWarnings()).toEqual([]);

		await page.getByTestId('map-selector').click();
		await page.getByTestId('map-selector-menu').getByRole('button', { name: '+ New map' }).click();
		await page.locator('#create-map-modal').getByRole('button', { name: 'Create map' }).click();
		await page.waitForURL(/\/maps\/(?!first-map)[a-z0-9]+$/);
		const created = page.url().split('/').pop()!;
		// The game shows again, on the new map; the first map's scene is added but not started.
		await expect.poll(() => page.evaluate('window.__qmActiveMap.scene?.scene.key')).toBe(created);
		await expect
			.poll(() => page.evaluate(() => getComputedStyle(document.getElementById('game')!).visibility))
			.toBe('visible');
		await expect.poll(() => page.evaluate('window.game.restingLoop.asleep'), { timeout: 15_000 }).toBe(true);
		expect(sceneWarnings()).toEqual([]);
	} finally {
		await context.close();
	}
});
