/**
 * The project settings page in Chromium on the browser storage back-end: every edit reaches
 * `story.json`, the browser keeps the folder when the name changes, and a deleted project stays
 * deleted. The directory picker is answered with the origin-private folder "projects".
 */
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { findStoryStoreSource, renameStorySource } from './app-stores';
import { startSession, type E2eSession } from './browser';
import { projectsFolderPages, readRootFile, writeStoryFile } from './projects-folder';

let session: E2eSession;
let projects: ReturnType<typeof projectsFolderPages>;
const shots = process.env.QM_SCREENSHOTS;

beforeAll(async () => {
	session = await startSession();
	projects = projectsFolderPages(session, { consoleErrors: true });
});
afterAll(async () => {
	await projects?.close();
	await session?.close();
});

function rootFolders(page: Page): Promise<string[]> {
	return page.evaluate(async () => {
		const root = await (await navigator.storage.getDirectory()).getDirectoryHandle('projects');
		const names: string[] = [];
		for await (const [name, handle] of root as unknown as AsyncIterable<[string, FileSystemHandle]>)
			if (handle.kind === 'directory') names.push(name);
		return names.sort();
	});
}

const storyOf = async (page: Page, folder: string) =>
	JSON.parse((await readRootFile(page, `${folder}/story.json`))!);

const twoMaps = (name: string, extra: object = {}) => ({
	storyName: name,
	storyDescription: 'Old text',
	metadata: { storyId: '0000cafe', schemaVersion: 3 },
	maps: [
		{ id: 'map-one', name: 'One', width: 10, height: 10, terrainLayers: [], initialActions: [] },
		{ id: 'map-two', name: 'Two', width: 10, height: 10, terrainLayers: [], initialActions: [] }
	],
	player: { startingMap: 'map-two' },
	...extra
});

async function openSettings(page: Page, folder: string) {
	await page.goto(`${session.baseUrl}/editor/${folder}/settings`);
	const settings = page.getByTestId('project-settings-page');
	await settings.waitFor();
	return settings;
}

describe('project settings page', () => {
	it('shows the story and writes every edit into story.json, keeping the last good size', async () => {
		const { page, errors } = await projects.newPage();
		const folder = 'qm_0000cafe_settings-edits';
		await writeStoryFile(page, folder, twoMaps('Settings Edits'));
		const settings = await openSettings(page, folder);

		expect(await settings.getByLabel('Project name').inputValue()).toBe('Settings Edits');
		expect(await settings.getByLabel('Project folder').inputValue()).toBe(folder);
		expect(await settings.getByLabel('Starting map').inputValue()).toBe('map-two');
		// No game configuration: the defaults, which are the classic preset.
		expect(await settings.getByRole('radio', { name: '4:3 Classic' }).isChecked()).toBe(true);
		expect(await settings.getByLabel('Width').inputValue()).toBe('1280');
		expect(await settings.getByLabel('Height').inputValue()).toBe('960');

		await settings.getByLabel('Project description').fill('A haunted house.');
		await settings.getByLabel('Project description').blur();
		await settings.getByLabel('Starting map').selectOption('map-one');
		await settings.getByRole('radio', { name: '9:16 Mobile' }).check();
		await settings.getByLabel('Map zoom').fill('2.5');
		await settings.getByLabel('Map zoom').press('Enter');
		// A width of 0 is refused: the field and the story keep 720.
		await settings.getByLabel('Width').fill('0');
		await settings.getByLabel('Width').press('Enter');
		await expect.poll(() => settings.getByLabel('Width').inputValue()).toBe('720');
		await settings.getByLabel('Window mode').selectOption('envelope');
		await settings.getByLabel('Splash screen').check();

		await settings.getByRole('button', { name: '+ Add attribution' }).click();
		await settings.getByRole('button', { name: '+ Add attribution' }).click();
		const cards = settings.getByTestId('attribution-card');
		await cards.nth(1).getByLabel('Asset name').pressSequentially('Forest Tileset');
		await cards.nth(1).getByLabel('License').fill('CC0');

		await expect
			.poll(async () => {
				const story = await storyOf(page, folder);
				return [
					story.storyDescription,
					story.player.startingMap,
					story.gameConfig,
					story.metadata.attributionList
				];
			})
			.toEqual([
				'A haunted house.',
				'map-one',
				{ width: 720, height: 1280, zoom: 2.5, mode: 'envelope', showSplashScreen: true },
				[
					{ assetName: '', authorName: '', license: '', assetUrl: '' },
					{ assetName: 'Forest Tileset', authorName: '', license: 'CC0', assetUrl: '' }
				]
			]);
		// A size that is no preset selects none.
		await settings.getByLabel('Height').fill('700');
		await settings.getByLabel('Height').press('Enter');
		for (const name of ['4:3 Classic', '9:16 Mobile', '16:9 Desktop'])
			expect(await settings.getByRole('radio', { name }).isChecked()).toBe(false);
		if (shots) await page.screenshot({ path: `${shots}/project-settings.png`, fullPage: true });

		// Removing the first card keeps the second under the title "Item 1".
		await cards.first().getByRole('button', { name: 'Remove' }).click();
		const confirm = page.getByRole('dialog', { name: 'Delete attribution' });
		expect(await confirm.getByText('Delete attribution?').isVisible()).toBe(true);
		await confirm.getByRole('button', { name: 'Delete', exact: true }).click();
		await expect.poll(() => cards.count()).toBe(1);
		expect(await cards.first().getByRole('heading').textContent()).toBe('Item 1');
		expect(await cards.first().getByLabel('Asset name').inputValue()).toBe('Forest Tileset');
		await expect
			.poll(async () =>
				(await storyOf(page, folder)).metadata.attributionList.map((a: { license: string }) => a.license)
			)
			.toEqual(['CC0']);

		// Reopened, the page shows what was saved.
		const again = await openSettings(page, folder);
		expect(await again.getByLabel('Height').inputValue()).toBe('700');
		expect(await again.getByLabel('Project description').inputValue()).toBe('A haunted house.');
		expect(errors).toEqual([]);
		await page.close();
	});

	it.each([
		['a name of the same slug', 'SETTINGS name!'],
		['a name of a new slug (the browser cannot rename folders)', 'Brand New Name']
	])('%s is saved and the folder and address stay', async (_case, name) => {
		const { page, errors } = await projects.newPage();
		const folder = 'qm_0000cafe_settings-name';
		await writeStoryFile(page, folder, twoMaps('Settings Name'));
		const settings = await openSettings(page, folder);
		const before = await rootFolders(page);

		await settings.getByLabel('Project name').fill(name);
		await settings.getByLabel('Project name').press('Tab');
		await expect.poll(async () => (await storyOf(page, folder)).storyName).toBe(name);
		await page.waitForTimeout(1500);
		expect(page.url()).toBe(`${session.baseUrl}/editor/${folder}/settings`);
		expect(await rootFolders(page)).toEqual(before);
		expect(await settings.getByLabel('Project folder').inputValue()).toBe(folder);
		expect(errors).toEqual([]);
		await page.close();
	});

	it('deletes a project after confirmation: its folder goes, the hub shows, and nothing writes it again', async () => {
		const { page, errors } = await projects.newPage();
		const folder = 'qm_0000cafe_settings-doomed';
		await writeStoryFile(page, folder, twoMaps('Doomed Story'));
		const settings = await openSettings(page, folder);
		await page.locator('[data-loaded="true"]').waitFor();
		expect(await page.evaluate(`(${findStoryStoreSource})("Doomed Story")`)).toBe(true);

		await settings.getByRole('button', { name: 'Delete project' }).click();
		const confirm = page.getByRole('dialog', { name: 'Delete Doomed Story' });
		expect(
			await confirm
				.getByText('Deleting your story is an irreversible action. Are you sure to proceed?')
				.isVisible()
		).toBe(true);
		// Two edits, the second waiting in the autosave's quiet window when the deletion starts.
		await page.evaluate(`(${renameStorySource})("Edited once")`);
		await page.evaluate(`(${renameStorySource})("Edited twice")`);
		await confirm.getByRole('button', { name: 'Delete project' }).click();

		await page.waitForURL(`${session.baseUrl}/editor`);
		await page.getByTestId('project-card').first().waitFor();
		expect(await page.getByText('Doomed Story').count()).toBe(0);
		expect(await rootFolders(page)).not.toContain(folder);
		await page.waitForTimeout(3000);
		expect(await rootFolders(page)).not.toContain(folder);
		expect(errors).toEqual([]);
		await page.close();
	});

	it('offers no delete on the example project', async () => {
		const { page } = await projects.newPage();
		const example = (await rootFolders(page)).find((name) => name.endsWith('_dead-friend'))!;
		expect(example).toBeTruthy();
		const settings = await openSettings(page, example);
		await settings.getByRole('heading', { name: 'Attribution' }).waitFor();
		// The delete section would show once the example check answered: give it the time.
		await page.waitForTimeout(1000);
		expect(await settings.getByRole('button', { name: 'Delete project' }).count()).toBe(0);
		expect(await settings.getByTestId('delete-project-section').count()).toBe(0);
		expect(await settings.getByLabel('Project folder').inputValue()).toBe(example);
		await page.close();
	});
});
