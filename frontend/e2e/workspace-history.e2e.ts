/**
 * Undo and redo in the real workspace, in Chromium on the browser storage back-end, with both tabs
 * of the side panel in play: a paste in the Events tab and a collision drawn in the Map tab each
 * stay with their own tab's history, and undoing a reorder after later deletes and pastes keeps
 * that later work.
 */
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startSession, type E2eSession } from './browser';
import { toolButton } from './frame-projects';
import { projectsFolderPages, readStoryFile, writeStoryFile } from './projects-folder';
import { findActiveMapSource } from './app-stores';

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
	maps: { id: string; initialActions: { id: string }[]; mapCollisions?: object[] }[];
}

const wait = (id: string) => ({ id, type: 'waitTimerAction', name: 'Wait', time: 1 });

function storyJson(storyId: string, startList: string[]) {
	const map = (id: string, name: string, actions: string[]) => ({
		id,
		name,
		tileSize: 16,
		terrainLayers: [{ id: 'ground', name: 'Ground layer', terrainGrid: {} }],
		mapObjects: [],
		mapCollisions: [],
		initialActions: actions.map(wait),
		storyEvents: []
	});
	return {
		storyName: 'History Story',
		metadata: { storyId, schemaVersion: 3 },
		maps: [map('map-a', 'Meadow', startList), map('map-b', 'Cellar', ['b1'])],
		player: { startingMap: 'map-a' }
	};
}

async function openEvents(page: Page, folder: string, startList: string[]) {
	await writeStoryFile(page, folder, storyJson(folder.split('_')[1], startList));
	await page.goto(`${session.baseUrl}/editor/${folder}/maps/map-a`);
	await page.getByTestId('map-editor-side-panel').waitFor();
	await page.locator('#game canvas').first().waitFor();
	expect(await page.evaluate(`(${findActiveMapSource})()`)).toBe(true);
	await expect.poll(() => page.evaluate(`!!window.__qmActiveMap.scene?.toolsController`)).toBe(true);
	await page.getByRole('button', { name: 'Events', exact: true }).click();
	const panel = page.getByTestId('actions-side-panel');
	await panel.getByRole('tab', { name: 'On start', selected: true }).waitFor();
	return panel;
}

/** The ids of the start list's rows, top to bottom, as the panel shows them. */
const shownIds = (page: Page) =>
	page
		.getByTestId('actions-side-panel')
		.locator('[role="row"][data-action-id]')
		.evaluateAll((rows) => rows.map((row) => row.getAttribute('data-action-id')));

const savedMap = async (page: Page, folder: string) =>
	(await readStoryFile<StoryFile>(page, folder)).maps.find((map) => map.id === 'map-a')!;

const clickRow = (page: Page, id: string) =>
	page.locator(`[role="row"][data-action-id="${id}"]`).click({ position: { x: 300, y: 8 } });

describe('undo in the workspace', () => {
	it('Ctrl+Z in the Map tab undoes the map edit, not a paste made in the Events tab; the Events tab undoes the paste', async () => {
		const { page, errors } = await projects.newPage();
		const folder = 'qm_000000f1_tabs';
		await openEvents(page, folder, ['a1', 'a2']);
		await clickRow(page, 'a1');
		await page.keyboard.press('Control+c');
		await page.keyboard.press('Control+v');
		await expect.poll(() => shownIds(page).then((ids) => ids.length)).toBe(3);

		// A collision drawn in the Map tab.
		await page.getByRole('button', { name: 'Map', exact: true }).click();
		await toolButton(page, 'Draw collision').click();
		await page.mouse.move(700, 300);
		await page.mouse.down();
		await page.mouse.move(760, 360, { steps: 4 });
		await page.mouse.up();
		await expect.poll(async () => (await savedMap(page, folder)).mapCollisions?.length).toBe(1);

		await page.keyboard.press('Control+z');
		await expect.poll(async () => (await savedMap(page, folder)).mapCollisions?.length).toBe(0);
		expect((await savedMap(page, folder)).initialActions).toHaveLength(3);
		expect(await page.getByText('Paste undone').count()).toBe(0);
		// Redo brings the collision back; the paste is still there.
		await page.keyboard.press('Control+y');
		await expect.poll(async () => (await savedMap(page, folder)).mapCollisions?.length).toBe(1);

		// Back in the Events tab the same key takes the paste back; the undo button offers it too.
		await page.getByRole('button', { name: 'Events', exact: true }).click();
		await page.getByTestId('actions-side-panel').getByRole('tab', { name: 'On start' }).waitFor();
		const undo = page.getByRole('button', { name: /^Undo/ });
		await expect.poll(() => undo.isEnabled()).toBe(true);
		await page.keyboard.press('Control+z');
		await expect.poll(() => shownIds(page)).toEqual(['a1', 'a2']);
		await expect.poll(() => page.getByText('Paste undone').count()).toBe(1);
		await expect
			.poll(async () => (await savedMap(page, folder)).initialActions.map((a) => a.id))
			.toEqual(['a1', 'a2']);
		expect((await savedMap(page, folder)).mapCollisions).toHaveLength(1);
		await expect.poll(() => undo.isEnabled()).toBe(false);
		if (shots) await page.screenshot({ path: `${shots}/workspace-undo-tabs.png` });
		expect(errors).toEqual([]);
		await page.close();
	});

	it('undoing a reorder after a delete and a paste keeps the action deleted and the pasted one in place', async () => {
		const { page, errors } = await projects.newPage();
		const folder = 'qm_000000f2_reorder';
		await openEvents(page, folder, ['d1', 'd2', 'd3', 'd4']);
		await clickRow(page, 'd4');
		await page.keyboard.press('Alt+ArrowUp');
		await expect.poll(() => shownIds(page)).toEqual(['d1', 'd2', 'd4', 'd3']);

		// Delete d2 through its row menu.
		await page
			.locator('[role="row"][data-action-id="d2"]')
			.click({ button: 'right', position: { x: 300, y: 8 } });
		await page.locator('[data-action-context-menu] [role="menuitem"]', { hasText: 'Delete' }).click();
		await page
			.getByRole('dialog')
			.getByRole('button', { name: /Delete/ })
			.click();
		await expect.poll(() => shownIds(page)).toEqual(['d1', 'd4', 'd3']);

		// A copy of d1 pasted right below it.
		await clickRow(page, 'd1');
		await page.keyboard.press('Control+c');
		await page.keyboard.press('Control+v');
		await expect.poll(() => shownIds(page).then((ids) => ids.length)).toBe(4);
		const pasted = (await shownIds(page))[1]!;
		expect(['d1', 'd2', 'd3', 'd4']).not.toContain(pasted);

		// Undo of the move: the old order of what is left, the copy where it was, d2 still gone.
		await page.keyboard.press('Control+z');
		await expect.poll(() => shownIds(page)).toEqual(['d1', pasted, 'd3', 'd4']);
		await expect
			.poll(async () => (await savedMap(page, folder)).initialActions.map((action) => action.id))
			.toEqual(['d1', pasted, 'd3', 'd4']);
		// Redo lays the moved order over the same records.
		await page.keyboard.press('Control+y');
		await expect.poll(() => shownIds(page)).toEqual(['d1', pasted, 'd4', 'd3']);
		expect(errors).toEqual([]);
		await page.close();
	});
});
