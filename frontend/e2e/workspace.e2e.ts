/**
 * The project workspace in Chromium on the browser storage back-end: the directory picker is
 * answered with the origin-private folder "projects", and projects are written there directly.
 */
import type { IncomingMessage, ServerResponse } from 'node:http';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { findStoryStoreSource, renameStorySource } from './app-stores';
import { startSession, type E2eSession } from './browser';
import { projectsFolderPages, readRootFile, writeRootFile } from './projects-folder';

let session: E2eSession;
const shots = process.env.QM_SCREENSHOTS;

// A path whose percent-encoding is malformed still gets the single page.
async function handle(req: IncomingMessage, _res: ServerResponse): Promise<boolean> {
	if (!(req.url ?? '').includes('%E0%A4%A/')) return false;
	req.url = '/';
	return false;
}

beforeAll(async () => {
	session = await startSession(undefined, handle);
	projects = projectsFolderPages(session);
});
afterAll(async () => {
	await projects?.close();
	await session?.close();
});

/**
 * One browser context whose projects folder is chosen once (seeding the example project), shared
 * by the tests: each opens its own page and works in a project folder of its own.
 */
let projects: ReturnType<typeof projectsFolderPages>;

async function openWithRoot() {
	const { page, errors } = await projects.newPage();
	return { page, errors, context: { close: () => page.close() } };
}

const twoMaps = (schemaVersion: number | undefined, name: string) =>
	JSON.stringify({
		storyName: name,
		metadata: { storyId: '0000cafe', ...(schemaVersion === undefined ? {} : { schemaVersion }) },
		maps: [
			{ id: 'map-one', name: 'One', width: 10, height: 10, terrainLayers: [], initialActions: [] },
			{ id: 'map-two', name: 'Two', width: 10, height: 10, terrainLayers: [], initialActions: [] }
		],
		player: { startingMap: 'map-two' }
	});

async function renameStory(page: Page, from: string, to: string) {
	await page.locator('[data-loaded="true"]').waitFor();
	expect(await page.evaluate(`(${findStoryStoreSource})(${JSON.stringify(from)})`)).toBe(true);
	await page.evaluate(`(${renameStorySource})(${JSON.stringify(to)})`);
}

describe('opening a project', () => {
	it('creating a project on the hub lands on its first map with the workspace shown', async () => {
		const { page, context, errors } = await openWithRoot();
		await page.goto(session.baseUrl + '/editor');
		await page.getByRole('button', { name: '+ New project' }).click();
		const dialog = page.getByRole('dialog', { name: 'New project' });
		await dialog.getByPlaceholder('Project name').fill('Workspace Story');
		await dialog.getByRole('button', { name: 'Create Project' }).click();
		await page.waitForURL(/\/editor\/qm_[0-9a-f]{8}_workspace-story\/maps\/first-map-rakjdawa$/);
		await page.getByTestId('workspace-game-area').waitFor();
		expect(await page.getByTestId('project-load-failed').count()).toBe(0);
		// The bare maps route was replaced: going back leaves the project.
		await page.goBack();
		await page.waitForURL(/\/editor$/);
		await page.getByTestId('project-card').first().waitFor();
		expect(errors).toEqual([]);
		await context.close();
	});

	it('backs up and stamps a schema 1 project, then opens its starting map and shows its pages', async () => {
		const { page, context } = await openWithRoot();
		const folder = 'qm_0000cafe_old-one';
		const original = twoMaps(1, 'Old One');
		await writeRootFile(page, `${folder}/story.json`, original);
		await page.goto(`${session.baseUrl}/editor/${folder}?keep=1`);
		await page.waitForURL(`${session.baseUrl}/editor/${folder}/maps/map-two?keep=1`);
		expect(await readRootFile(page, `${folder}/story.backup-schema-v1.json`)).toBe(original);
		const stamped = JSON.parse((await readRootFile(page, `${folder}/story.json`))!);
		expect(stamped.metadata).toEqual({ storyId: '0000cafe', schemaVersion: 3, qmMakerVersion: '0.25.0' });
		expect(stamped.maps.map((m: { id: string }) => m.id)).toEqual(['map-one', 'map-two']);

		// The "Project" tab opens the settings route with the project navigation in the side panel.
		await page.getByRole('tab', { name: 'Project' }).click();
		await page.waitForURL(`${session.baseUrl}/editor/${folder}/settings`);
		const nav = page.getByTestId('project-page-nav');
		await nav.getByRole('button', { name: 'Map objects' }).click();
		await page.waitForURL(`${session.baseUrl}/editor/${folder}/project-assets/map-objects`);
		expect(await nav.getByRole('button', { name: 'Map objects' }).getAttribute('class')).toContain(
			'font-semibold'
		);
		await page.getByRole('button', { name: 'Project menu' }).click();
		expect(await page.getByTestId('editor-menu-story-name').textContent()).toContain('Old One');
		if (shots) await page.screenshot({ path: `${shots}/workspace-assets.png` });
		// The map editor tab goes back to the map it was on.
		await page.keyboard.press('Escape');
		await page.getByRole('tab', { name: 'Map editor' }).click();
		await page.waitForURL(`${session.baseUrl}/editor/${folder}/maps/map-two?keep=1`);
		await context.close();
	});

	it.each([
		[
			'a newer schema',
			'qm_0000beef_future',
			twoMaps(4, 'Future'),
			'This project was saved with a newer version of QM Maker. Please update QM Maker to open it.'
		],
		[
			'an unparsable story.json',
			'qm_0000dead_broken',
			'{"storyName": "Broken", "maps": [',
			'Failed to read project data. Please contact support.'
		]
	])(
		'shows the failure page for %s and leaves the file byte for byte',
		async (_case, folder, text, message) => {
			const { page, context } = await openWithRoot();
			await writeRootFile(page, `${folder}/story.json`, text);
			await page.goto(`${session.baseUrl}/editor/${folder}/maps`);
			const failed = page.getByTestId('project-load-failed');
			await failed.getByRole('heading', { name: 'Failed to Load Project' }).waitFor();
			expect(await failed.getByTestId('project-load-error').textContent()).toBe(message);
			await page.waitForTimeout(1500);
			expect(await readRootFile(page, `${folder}/story.json`)).toBe(text);
			expect(await readRootFile(page, `${folder}/story.backup-schema-v4.json`)).toBeNull();
			await failed.getByRole('button', { name: 'Back to Projects' }).click();
			await page.waitForURL(`${session.baseUrl}/editor`);
			await context.close();
		}
	);

	it('shows the failure page for an address whose folder does not decode', async () => {
		const { page, context } = await session.newPage();
		await page.goto(`${session.baseUrl}/editor/qm_0000cafe_%E0%A4%A/maps`);
		await page.getByText('Failed to Load Project').waitFor();
		expect(await page.getByTestId('project-load-error').textContent()).toBe(
			'This project address is not valid.'
		);
		await context.close();
	});
});

describe('working in the workspace', () => {
	it('the side panel stops at 400 pixels and keeps its width over a reload', async () => {
		const { page, context } = await openWithRoot();
		const folder = 'qm_0000cafe_panel';
		await writeRootFile(page, `${folder}/story.json`, twoMaps(3, 'Panel'));
		await page.goto(`${session.baseUrl}/editor/${folder}/settings`);
		const panel = page.getByTestId('side-panel');
		await panel.waitFor();
		const width = async () => (await panel.boundingBox())!.width;
		expect(await width()).toBe(500);

		const drag = async (dx: number) => {
			const handle = (await page.getByTestId('side-panel-handle').boundingBox())!;
			const x = handle.x + handle.width / 2;
			const y = handle.y + handle.height / 2;
			await page.mouse.move(x, y);
			await page.mouse.down();
			await page.mouse.move(x + dx, y, { steps: 5 });
			await page.mouse.up();
		};
		await drag(-450);
		await expect.poll(width).toBe(400);
		expect(await page.evaluate(() => localStorage.getItem('sidePanelWidth'))).toBe('400');
		await drag(260);
		await expect.poll(width).toBe(660);

		await page.reload();
		await panel.waitFor();
		await expect.poll(width).toBe(660);
		if (shots) await page.screenshot({ path: `${shots}/workspace-settings.png` });
		await context.close();
	});

	it('autosaves an edit, and shows "Save error" while writes fail until one succeeds', async () => {
		const { page, context } = await openWithRoot();
		const folder = 'qm_0000cafe_saving';
		await writeRootFile(page, `${folder}/story.json`, twoMaps(3, 'Saving'));
		await page.goto(`${session.baseUrl}/editor/${folder}/settings`);
		await page.getByTestId('project-page-nav').waitFor();

		await renameStory(page, 'Saving', 'Saved once');
		await expect
			.poll(async () => JSON.parse((await readRootFile(page, `${folder}/story.json`))!).storyName)
			.toBe('Saved once');

		// Writes fail from now on.
		await page.evaluate(() => {
			const proto = FileSystemFileHandle.prototype as unknown as Record<string, unknown>;
			(window as unknown as Record<string, unknown>).__createWritable = proto.createWritable;
			proto.createWritable = async () => {
				throw new DOMException('The disk is full.', 'QuotaExceededError');
			};
		});
		await page.waitForTimeout(1100);
		await page.evaluate(`(${renameStorySource})("Not saved")`);
		const badge = page.getByTestId('save-status-badge');
		await badge.waitFor();
		expect(await badge.textContent()).toContain('Save error');
		expect(await badge.getAttribute('title')).toBe('There was an error saving. Changes may not be saved.');
		if (shots) await page.screenshot({ path: `${shots}/workspace-save-error.png` });

		await page.evaluate(() => {
			const proto = FileSystemFileHandle.prototype as unknown as Record<string, unknown>;
			proto.createWritable = (window as unknown as Record<string, unknown>).__createWritable;
		});
		await page.waitForTimeout(1100);
		await page.evaluate(`(${renameStorySource})("Saved again")`);
		await expect
			.poll(async () => JSON.parse((await readRootFile(page, `${folder}/story.json`))!).storyName)
			.toBe('Saved again');
		await badge.waitFor({ state: 'detached' });
		await context.close();
	});

	it('writes an edit made just before the page is left', async () => {
		const { page, context } = await openWithRoot();
		const folder = 'qm_0000cafe_leaving';
		await writeRootFile(page, `${folder}/story.json`, twoMaps(3, 'Leaving'));
		await page.goto(`${session.baseUrl}/editor/${folder}/settings`);
		await page.getByTestId('project-page-nav').waitFor();
		await renameStory(page, 'Leaving', 'First');
		await page.evaluate(`(${renameStorySource})("Last")`); // inside the quiet window
		await page.getByRole('button', { name: 'Project menu' }).click();
		await page.getByRole('button', { name: 'Back to projects' }).click();
		await page.waitForURL(`${session.baseUrl}/editor`);
		await expect
			.poll(async () => JSON.parse((await readRootFile(page, `${folder}/story.json`))!).storyName)
			.toBe('Last');
		await context.close();
	});
});
