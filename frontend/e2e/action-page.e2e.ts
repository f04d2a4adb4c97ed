/**
 * Adding actions through the picker and editing them on their pages, in the real workspace routes
 * in Chromium on the browser storage back-end: the new record in the story, the trail in the
 * address and the crumbs, an edit reaching story.json through the autosave, and the page of a
 * conditional. Projects are written into the origin-private "projects" folder before they open.
 */
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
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
	maps: {
		id: string;
		initialActions: Record<string, unknown>[];
		storyEvents: { id: string; actions: Record<string, unknown>[] }[];
	}[];
}

function storyJson(storyId: string) {
	return {
		storyName: 'Action Story',
		metadata: { storyId, schemaVersion: 3 },
		maps: [
			{
				id: 'map-a',
				name: 'Meadow',
				tileSize: 16,
				terrainLayers: [],
				mapObjects: [],
				initialActions: [
					{ id: 'add', type: 'addStoryEventAction', name: 'Add event', storyEventId: 'ev', instanceId: 'x1' },
					{
						isConditional: true,
						id: 'if1',
						variableId: '',
						comparison: '=',
						eqaulsTo: { type: 'constant', value: '' },
						actions: []
					},
					{ id: 'ask', type: 'choicesAction', name: 'Show choices', text: 'Which way?', choices: [] }
				],
				storyEvents: [
					{
						id: 'ev',
						name: 'Door',
						actions: [{ id: 'd1', type: 'dialogueAction', name: 'Dialogue', dialogueSource: 'Knock knock' }]
					}
				]
			}
		],
		variables: [
			{ id: 'lit', name: 'Lamp lit', type: 'boolean', defaultValue: false },
			{ id: 'coins', name: 'Coins', type: 'number', defaultValue: 0 },
			{ id: 'word', name: 'Password', type: 'string', defaultValue: '' }
		],
		player: { startingMap: 'map-a' }
	};
}

async function openProject(page: Page, folder: string, route: string) {
	await writeStoryFile(page, folder, storyJson(folder.split('_')[1]));
	await page.goto(`${session.baseUrl}/editor/${folder}${route}`);
	await page.getByTestId('map-editor-side-panel').waitFor();
}

/** The start list's own "+ Action..." (the conditional in it has one too). */
const startListAdd = (page: Page) =>
	page.getByTestId('add-action-buttons').last().getByRole('button', { name: '+ Action...' });

const crumbs = (page: Page) =>
	page.locator('nav[aria-label="Breadcrumb"] li:not([aria-hidden="true"])').allTextContents();

describe('the action picker and the action page', () => {
	it('"+ Action..." -> "Dialogue" adds the record to the start list and opens its page with the trail', async () => {
		const { page, errors } = await projects.newPage();
		const folder = 'qm_000000b1_picker';
		await openProject(page, folder, '/maps/map-a');
		await page.getByRole('button', { name: 'Events', exact: true }).click();
		await startListAdd(page).click();
		const dialog = page.getByRole('dialog', { name: 'Add game action' });
		await dialog.getByPlaceholder('Search actions...').waitFor();
		// The search field has the focus: typing narrows the cards at once (letters in order match,
		// so a whole word is needed to leave one card).
		await page.keyboard.type('dialogue');
		expect(await dialog.locator('section h4').allTextContents()).toEqual(['UI']);
		if (shots) await page.screenshot({ path: `${shots}/action-picker.png` });
		await dialog.locator('[data-action-type="dialogueAction"]').click();

		await page.waitForURL(/\/maps\/map-a\/[a-z0-9]+\?bc=start$/);
		const id = new URL(page.url()).pathname.split('/').at(-1)!;
		expect(new URL(page.url()).pathname).toBe(`/editor/${folder}/maps/map-a/${id}`);
		await page.getByTestId('action-parameter-form').waitFor();
		await expect.poll(() => crumbs(page)).toEqual(['On start', 'Dialogue']);

		await expect
			.poll(async () => (await readStoryFile<StoryFile>(page, folder)).maps[0].initialActions.at(-1))
			.toEqual({ type: 'dialogueAction', name: 'Dialogue', id, dialogueSource: '' });
		expect(errors).toEqual([]);
		await page.close();
	});

	it('an edited text parameter reaches story.json through the autosave', async () => {
		const { page, errors } = await projects.newPage();
		const folder = 'qm_000000b2_edit';
		await openProject(page, folder, '/maps/map-a/ask?bc=start');
		const form = page.getByTestId('action-parameter-form');
		const prompt = form.getByLabel('Prompt text');
		expect(await prompt.inputValue()).toBe('Which way?');
		await prompt.fill('Left or right?');
		await expect
			.poll(async () => (await readStoryFile<StoryFile>(page, folder)).maps[0].initialActions[2].text)
			.toBe('Left or right?');
		// After a reload the page shows the saved text.
		await page.reload();
		expect(await page.getByTestId('action-parameter-form').getByLabel('Prompt text').inputValue()).toBe(
			'Left or right?'
		);
		if (shots) await page.screenshot({ path: `${shots}/action-page.png` });
		expect(errors).toEqual([]);
		await page.close();
	});

	it('the page of a conditional says the action does not exist', async () => {
		const { page } = await projects.newPage();
		await openProject(page, 'qm_000000b3_conditional', '/maps/map-a/if1?bc=start');
		await page.getByText('This action does not exist').waitFor();
		expect(await page.getByTestId('action-parameter-form').count()).toBe(0);
		await page.getByRole('button', { name: 'Go back' }).click();
		await page.waitForURL(/\/maps\/map-a$/);
		await startListAdd(page).waitFor();
		await page.close();
	});

	it("opening an event's action from inside an action page extends the trail, and its crumbs lead back", async () => {
		const { page, errors } = await projects.newPage();
		await openProject(page, 'qm_000000b4_trail', '/maps/map-a');
		await page.getByRole('button', { name: 'Events', exact: true }).click();
		await page.locator('[role="row"][data-action-id="add"]').dblclick();
		await page.waitForURL(/\/maps\/map-a\/add\?bc=start$/);
		await expect.poll(() => crumbs(page)).toEqual(['On start', 'Door']);

		// The event's list sits under the event select; its row opens the next page.
		await page.locator('[role="row"][data-action-id="d1"]').dblclick();
		await page.waitForURL(/\/maps\/map-a\/d1\?bc=start%2Cact%3Aadd$/);
		await expect.poll(() => crumbs(page)).toEqual(['On start', 'Door', 'Dialogue']);
		if (shots) await page.screenshot({ path: `${shots}/action-page-trail.png` });

		await page.locator('nav[aria-label="Breadcrumb"]').getByRole('button', { name: 'Door' }).click();
		await page.waitForURL(/\/maps\/map-a\/add\?bc=start$/);
		await page.locator('nav[aria-label="Breadcrumb"]').getByRole('button', { name: 'On start' }).click();
		await page.waitForURL(/\/maps\/map-a$/);
		await startListAdd(page).waitFor();
		expect(errors).toEqual([]);
		await page.close();
	});

	it.each([
		['a boolean: its unticked box is stored as false', 'Lamp lit', 'b5', false],
		['a number: 0', 'Coins', 'b6', 0],
		['a text: the empty text', 'Password', 'b7', '']
	])('a conditional given %s', async (_name, variable, id, value) => {
		const { page, errors } = await projects.newPage();
		const folder = `qm_000000${id}_operand`;
		await openProject(page, folder, '/maps/map-a');
		await page.getByRole('button', { name: 'Events', exact: true }).click();
		await page.getByRole('button', { name: 'Select variable' }).click();
		await page.locator('.menu').getByRole('button', { name: variable, exact: true }).click();
		await expect
			.poll(async () => (await readStoryFile<StoryFile>(page, folder)).maps[0].initialActions[1])
			.toMatchObject({ variableId: expect.any(String), eqaulsTo: { type: 'constant', value } });
		const saved = (await readStoryFile<StoryFile>(page, folder)).maps[0].initialActions[1];
		expect(saved.eqaulsTo).toStrictEqual({ type: 'constant', value });
		expect(errors).toEqual([]);
		await page.close();
	});
});
