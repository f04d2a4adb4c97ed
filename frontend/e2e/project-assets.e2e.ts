/**
 * The project assets page in the workspace (Chromium, browser storage back-end): the Project tab's
 * categories open their lists, a record opens on its detail page and edits land in the story, a
 * layout made the default is the one the play-test uses, and looking at an asset saves nothing.
 */
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { pngFrom } from '../../scripts/lib/pixels.mjs';
import { startSession, type E2eSession } from './browser';
import { dialogue, storyWith } from './play-test-stories';
import {
	projectsFolderPages,
	readRootFile,
	readStoryFile,
	writeRootFile,
	writeStoryFile
} from './projects-folder';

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

const layout = (id: string, name: string, width: number) => ({
	id,
	key: name.toLowerCase(),
	name,
	bottomGap: 20,
	textBox: {
		width,
		background: {
			type: 'plain',
			backgroundColor: '#000000',
			borderColor: '#FFFFFF',
			borderWidth: 2,
			borderRadius: 6
		},
		textStyles: {
			fontFamily: 'sans-serif',
			fontSize: 46,
			fontWeight: 400,
			color: '#FFFFFF',
			textAlign: 'left'
		}
	},
	portrait: { enabled: false, style: 'box', side: 'left', vertical: 'above' },
	nameBox: {
		enabled: true,
		position: 'left',
		textStyles: {
			fontFamily: 'sans-serif',
			fontSize: 36,
			fontWeight: 500,
			color: '#FFFFFF',
			textAlign: 'left'
		},
		background: {
			type: 'plain',
			backgroundColor: '#000000',
			borderColor: '#FFFFFF',
			borderWidth: 2,
			borderRadius: 6
		}
	},
	preview: { sampleText: 'Sample', sampleName: 'Name', samplePortraitId: null },
	dialogueSoundProfiles: []
});

/** A project with two pictures, two dialogue layouts (the first the default) and a line of dialogue. */
async function openProject(storyId: string, path: string) {
	const opened = await projects.newPage();
	const folder = `qm_${storyId}_assets`;
	const story = {
		...storyWith(storyId, { initialActions: [dialogue('hello', 'Ann: Hello there')] }),
		images: [
			{ id: 'img-dragon', name: 'Dragon', url: 'dragon.png' },
			{ id: 'img-tree', name: 'Tree', url: 'tree.png', metadata: { packName: 'Forest Pack', author: 'Ann' } }
		],
		gameUI: {
			dialogLayouts: [layout('dl-wide', 'Wide', 80), layout('dl-narrow', 'Narrow', 50)],
			defaultDialogLayoutId: 'dl-wide',
			choiceLayouts: [],
			defaultChoiceLayoutId: ''
		}
	};
	await writeStoryFile(opened.page, folder, story);
	const red = [...pngFrom(8, 8, () => [200, 30, 30, 255])];
	await writeRootFile(opened.page, `${folder}/assets/dragon.png`, red);
	await writeRootFile(opened.page, `${folder}/assets/tree.png`, [...pngFrom(8, 8, () => [30, 160, 30, 255])]);
	await opened.page.goto(`${session.baseUrl}/editor/${folder}/${path}`);
	await opened.page.locator('[data-loaded="true"]').waitFor();
	return { ...opened, folder };
}

const nav = (page: Page) => page.getByTestId('project-page-nav');
const pane = (page: Page) => page.getByTestId('workspace-pane');
const cardNames = (page: Page) =>
	pane(page).getByTestId('asset-grid-card').getByTestId('asset-card-name').allTextContents();

it('the Images button opens the grid; a rename on the detail page shows in the list', async () => {
	const { page, folder, errors } = await openProject('0000a5e1', 'settings');
	await nav(page).getByRole('button', { name: 'Images' }).click();
	await page.waitForURL(`${session.baseUrl}/editor/${folder}/project-assets/images`);
	await expect.poll(() => cardNames(page)).toEqual(['Dragon', 'Tree']);
	expect(await pane(page).getByRole('heading').first().textContent()).toBe('Images');
	// The search finds letters in order, in the name or the pack.
	await pane(page).getByPlaceholder('Search').fill('frst');
	await expect.poll(() => cardNames(page)).toEqual(['Tree']);
	await pane(page).getByPlaceholder('Search').fill('');
	if (shots) await page.screenshot({ path: `${shots}/assets-images-grid.png` });

	await pane(page).getByTestId('asset-grid-card').filter({ hasText: 'Dragon' }).click();
	await page.waitForURL(`${session.baseUrl}/editor/${folder}/project-assets/images/img-dragon`);
	expect(await pane(page).getByRole('heading', { name: 'Edit image' }).count()).toBe(1);
	const name = pane(page).getByLabel('Image name');
	await name.fill('Red dragon');
	if (shots) await page.screenshot({ path: `${shots}/assets-image-detail.png` });
	await pane(page).getByRole('button', { name: 'Back' }).click();
	await page.waitForURL(`${session.baseUrl}/editor/${folder}/project-assets/images`);
	await expect.poll(() => cardNames(page)).toEqual(['Red dragon', 'Tree']);
	await expect
		.poll(async () => (await readStoryFile<{ images: { name: string }[] }>(page, folder)).images[0].name)
		.toBe('Red dragon');
	// The browser's back button opens the detail page again.
	await page.goBack();
	await page.waitForURL(/\/images\/img-dragon$/);
	expect(await pane(page).getByLabel('Image name').inputValue()).toBe('Red dragon');
	expect(errors).toEqual([]);
	await page.close();
});

it('opening and closing an asset leaves story.json byte for byte as it was', async () => {
	const { page, folder, logs } = await openProject('0000a5e2', 'project-assets');
	// No category: the Animation list, in place of the address.
	await page.waitForURL(`${session.baseUrl}/editor/${folder}/project-assets/animations`);
	await pane(page).getByText('No assets found.').waitFor();
	const before = await readRootFile(page, `${folder}/story.json`);
	await nav(page).getByRole('button', { name: 'Images' }).click();
	await pane(page).getByTestId('asset-grid-card').filter({ hasText: 'Tree' }).click();
	await pane(page).getByTestId('asset-pack-info').waitFor();
	expect(await pane(page).getByTestId('asset-pack-info').textContent()).toContain('Forest Pack');
	await pane(page).getByRole('button', { name: 'Back' }).click();
	await pane(page).getByTestId('asset-grid-card').first().waitFor();
	// Longer than the autosave's quiet window: a save started by the visit would have been written.
	await page.waitForTimeout(1500);
	expect(await readRootFile(page, `${folder}/story.json`)).toBe(before);
	expect(logs.filter((line) => line.startsWith('Auto-saved project:'))).toEqual([]);
	await page.close();
});

it('"Set as default" on the second dialogue layout shows the badge, and the play-test uses it', async () => {
	const { page, folder } = await openProject('0000a5e3', 'project-assets/dialogue-layouts');
	await expect.poll(() => cardNames(page)).toEqual(['Wide', 'Narrow']);
	await pane(page).getByTestId('asset-grid-card').filter({ hasText: 'Narrow' }).click();
	await pane(page).getByTestId('dialogue-layout-preview').waitFor();
	expect(await pane(page).getByTestId('dialogue-layout-preview').textContent()).toContain('Sample');
	await pane(page).getByRole('button', { name: 'Set as default' }).click();
	await pane(page).getByText('Default layout').waitFor();
	expect(await pane(page).getByRole('button', { name: 'Set as default' }).count()).toBe(0);
	if (shots) await page.screenshot({ path: `${shots}/assets-dialogue-layout.png` });
	await expect
		.poll(
			async () => (await readStoryFile<{ gameUI: { defaultDialogLayoutId: string } }>(page, folder)).gameUI
		)
		.toMatchObject({ defaultDialogLayoutId: 'dl-narrow' });

	await page.getByRole('tab', { name: 'Play' }).click();
	const box = page.locator('#ui-overlay .dialogue-box-root');
	await box.waitFor({ timeout: 30_000 });
	expect(await box.getAttribute('style')).toContain('width: 50%');
	await page.close();
});

it('the player has neither "+ Create" nor a delete button', async () => {
	const { page, folder } = await openProject('0000a5e4', 'settings');
	await nav(page).getByRole('button', { name: 'Player' }).click();
	await page.waitForURL(`${session.baseUrl}/editor/${folder}/project-assets/player`);
	await expect.poll(() => cardNames(page)).toEqual(['Player']);
	expect(await pane(page).getByRole('heading').first().textContent()).toBe('Player');
	expect(await pane(page).getByRole('button', { name: '+ Create' }).count()).toBe(0);
	await pane(page).getByTestId('asset-grid-card').click();
	await page.waitForURL(/\/project-assets\/player\/player$/);
	await pane(page).getByRole('heading', { name: 'Edit player' }).waitFor();
	expect(
		await pane(page)
			.getByRole('button', { name: /Delete/ })
			.count()
	).toBe(0);
	// Another category has both.
	await nav(page).getByRole('button', { name: 'Images' }).click();
	expect(await pane(page).getByRole('button', { name: '+ Create' }).count()).toBe(1);
	await page.close();
});
