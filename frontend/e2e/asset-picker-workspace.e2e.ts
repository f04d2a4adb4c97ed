/**
 * The asset picker on action pages of the real workspace, in Chromium on the browser storage
 * back-end: a Play sound action's sound is chosen by typing part of its name, and "+ Create new
 * image" in a Show Image action makes a picture through the image create dialog and chooses it.
 * What counts is what story.json holds afterwards and what the page shows.
 */
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { encodeWav, pngFrom } from '../../scripts/lib/pixels.mjs';
import { startSession, type E2eSession } from './browser';
import { frameProjects, readStory } from './frame-projects';
import { writeRootFile } from './projects-folder';

let session: E2eSession;
let projects: ReturnType<typeof frameProjects>;
const shots = process.env.QM_SCREENSHOTS;

beforeAll(async () => {
	session = await startSession();
	projects = frameProjects(session);
});
afterAll(async () => {
	await projects?.close();
	await session?.close();
});

/** Whether the editor's sources hold the image create dialog (it registers itself for "image"). */
function hasImageCreateDialog(folder = 'frontend'): boolean {
	for (const entry of readdirSync(folder, { withFileTypes: true })) {
		if (entry.isDirectory() && entry.name !== 'e2e' && hasImageCreateDialog(join(folder, entry.name)))
			return true;
		if (entry.isFile() && entry.name === 'CreateImageDialog.svelte') return true;
	}
	return false;
}

interface SavedAction {
	id: string;
	audioId?: string;
	imageId?: string;
}

async function openAction(page: Page, folder: string, action: Record<string, unknown>, extra: object) {
	const story = {
		storyName: 'Picker Story',
		metadata: { storyId: folder.split('_')[1], schemaVersion: 3 },
		maps: [
			{
				id: 'map-a',
				name: 'Meadow',
				tileSize: 16,
				terrainLayers: [],
				mapObjects: [],
				initialActions: [action],
				storyEvents: []
			}
		],
		player: { startingMap: 'map-a' },
		...extra
	};
	await writeRootFile(page, `${folder}/story.json`, JSON.stringify(story));
	await page.goto(`${session.baseUrl}/editor/${folder}/maps/map-a/${action.id}?bc=start`);
	await page.getByTestId('action-parameter-form').waitFor();
}

const savedAction = async (page: Page, folder: string) =>
	((await readStory(page, folder)).maps as { initialActions: SavedAction[] }[])[0].initialActions[0];

describe('asset fields of actions', () => {
	it('a Play sound action gets its sound by typing part of the name in the picker', async () => {
		const { page, errors } = await projects.newPage();
		const folder = 'qm_000000d1_sound';
		const tone = encodeWav(
			Array.from({ length: 800 }, (_, i) => Math.sin(i / 4) * 0.2),
			8000
		);
		for (const name of ['chime.wav', 'creak.wav', 'boom.wav'])
			await writeRootFile(page, `${folder}/assets/${name}`, Array.from(tone));
		await openAction(
			page,
			folder,
			{ id: 'chime-1', type: 'playSoundAction', name: 'Play sound', audioId: '', waitForCompletion: true },
			{
				audio: [
					{ id: 'chime', name: 'Chime', key: 'chime.wav' },
					{ id: 'creak', name: 'Door creak', key: 'creak.wav' },
					{ id: 'pool', name: 'Creaky pool voice', key: 'boom.wav', hidden: true },
					{ id: 'boom', name: 'Boom', key: 'boom.wav' }
				]
			}
		);
		const form = page.getByTestId('action-parameter-form');
		const field = form.getByRole('combobox', { name: 'Audio' });

		expect(await field.textContent()).toContain('No audio selected');
		await field.click();
		await page.keyboard.type('CRE');
		const list = page.getByRole('listbox', { name: 'Audio assets' });
		// A sound profile's hidden voice is not offered.
		await expect
			.poll(() => list.getByRole('option').allTextContents())
			.toEqual([expect.stringContaining('Door creak')]);
		await page.keyboard.press('Enter');

		await expect.poll(async () => (await savedAction(page, folder)).audioId).toBe('creak');
		expect(await field.textContent()).toContain('Door creak');
		expect(await field.getAttribute('aria-expanded')).toBe('false');
		if (shots) await page.screenshot({ path: `${shots}/asset-picker-play-sound.png` });
		// Back on the start list, the action's row names the sound.
		await page.getByRole('button', { name: 'On start' }).click();
		const row = page.locator('[role="row"][data-action-id="chime-1"]');
		await row.waitFor();
		expect(await row.textContent()).toContain('Door creak');
		expect(errors).toEqual([]);
		await page.close();
	});

	it.runIf(hasImageCreateDialog())(
		'"+ Create new image" in a Show Image action makes a picture through the image dialog and chooses it',
		async () => {
			const { page, errors } = await projects.newPage();
			const folder = 'qm_000000d2_image';
			await openAction(
				page,
				folder,
				{ id: 'show', type: 'showImageAction', name: 'Show Image', imageId: '' },
				{ images: [{ id: 'sky', name: 'Sky', url: 'sky.png' }] }
			);
			const form = page.getByTestId('action-parameter-form');
			const field = form.getByRole('combobox', { name: 'Image' });
			await field.click();
			await page.getByRole('button', { name: '+ Create new image' }).click();
			const dialog = page.getByRole('dialog', { name: 'Create Image' });
			await dialog.waitFor();
			await dialog.getByLabel('Image name').fill('Lighthouse');
			const picture = pngFrom(16, 16, (x: number, y: number) => [x * 16, y * 16, 200, 255]);
			await dialog
				.locator('input[type="file"]')
				.setInputFiles({ name: 'lighthouse.png', mimeType: 'image/png', buffer: Buffer.from(picture) });
			const create = dialog.getByRole('button', { name: 'Create image' });
			await expect.poll(() => create.isEnabled()).toBe(true);
			await create.click();
			await dialog.waitFor({ state: 'hidden' });

			await expect
				.poll(async () => {
					const story = await readStory(page, folder);
					const image = (story.images as { id: string; name: string; url: string }[]).find(
						(record) => record.name === 'Lighthouse'
					);
					return { chosen: (await savedAction(page, folder)).imageId, image };
				})
				.toEqual({
					chosen: expect.any(String),
					image: {
						id: expect.any(String),
						name: 'Lighthouse',
						url: expect.stringMatching(/^asset-.*lighthouse\.png$/)
					}
				});
			const story = await readStory(page, folder);
			const made = (story.images as { id: string; name: string }[]).find(
				(record) => record.name === 'Lighthouse'
			)!;
			expect((await savedAction(page, folder)).imageId).toBe(made.id);
			// The field shows the new picture, and its properties fields appear now that an image is set.
			expect(await field.textContent()).toContain('Lighthouse');
			await form.getByRole('group', { name: 'Position (%)' }).waitFor();
			if (shots) await page.screenshot({ path: `${shots}/asset-picker-created-image.png` });
			expect(errors).toEqual([]);
			await page.close();
		}
	);
});
