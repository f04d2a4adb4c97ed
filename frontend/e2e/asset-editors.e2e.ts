/**
 * The asset detail editors and create dialogs in Chromium, on their test page (a project on the
 * browser storage back-end): the editor modal closes once per Escape with a text field focused and
 * lets a confirmation inside it take the first Escape, a one-row sheet becomes an NPC's strip with
 * its frames in order, and an animated map object's collision box is dragged over its first frame.
 */
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { pictureHeader } from '../assets/registry/testing/picture-headers';
import type { AssetEditorsPageProbe } from './asset-editors-page/entry';
import { frameColour } from './asset-editors-page/pictures';
import { startSession, type E2eSession } from './browser';
import { testPageRoot } from './test-pages/roots';

declare const __assetEditorsPage: AssetEditorsPageProbe;

let session: E2eSession;
const shots = process.env.QM_SCREENSHOTS;

beforeAll(async () => {
	session = await startSession(testPageRoot('asset-editors-page'));
}, 120_000);
afterAll(async () => {
	await session?.close();
});

const pickerScript = () => {
	(window as unknown as Record<string, unknown>).showDirectoryPicker = async () => {
		const root = await navigator.storage.getDirectory();
		return root.getDirectoryHandle('projects', { create: true });
	};
};

async function open() {
	const { page, errors, context } = await session.newPage();
	await page.addInitScript(pickerScript);
	await page.goto(session.baseUrl + '/', { waitUntil: 'domcontentloaded' });
	await page.waitForFunction(() => '__assetEditorsPage' in window);
	return { page, errors, close: () => context.close() };
}

const closes = (page: Page) => page.evaluate(() => __assetEditorsPage.closes());

describe('the asset editors page', () => {
	it('closes the editor modal once per Escape, with a text field focused and a confirmation inside', async () => {
		const { page, errors, close } = await open();
		try {
			// A window listener like the map editor's sees every Escape too; it never closes anything.
			await page.evaluate(() => {
				(window as unknown as { escapes: number }).escapes = 0;
				window.addEventListener('keydown', (event) => {
					if (event.key === 'Escape') (window as unknown as { escapes: number }).escapes++;
				});
			});
			const modal = page.getByRole('dialog', { name: 'Portraits' });
			await page.getByRole('button', { name: 'Edit portraits' }).click();
			await modal.getByLabel('Caption').focus();
			await page.keyboard.press('End');
			await page.keyboard.type('!');
			await page.keyboard.press('Escape');
			await modal.waitFor({ state: 'hidden' });
			await expect.poll(() => closes(page)).toBe(1);

			// The delete confirmation takes the first Escape; the modal the second.
			await page.getByRole('button', { name: 'Edit portraits' }).click();
			await modal.locator('li').filter({ hasText: 'Sad' }).hover();
			await modal.getByRole('button', { name: 'Delete Sad' }).click();
			const confirm = page.getByRole('dialog', { name: 'Delete Sad' });
			await confirm.waitFor();
			if (shots) await page.screenshot({ path: `${shots}/editor-modal-confirm.png` });
			await page.keyboard.press('Escape');
			await confirm.waitFor({ state: 'hidden' });
			expect(await modal.isVisible()).toBe(true);
			expect(await closes(page)).toBe(1);
			expect(await modal.locator('li').count()).toBe(2);
			await modal.getByLabel('Caption').focus();
			await page.keyboard.press('Escape');
			await modal.waitFor({ state: 'hidden' });
			await expect.poll(() => closes(page)).toBe(2);
			// Its Done button and its backdrop close it once each too.
			await page.getByRole('button', { name: 'Edit portraits' }).click();
			await modal.getByRole('button', { name: 'Done' }).click();
			await expect.poll(() => closes(page)).toBe(3);
			await page.getByRole('button', { name: 'Edit portraits' }).click();
			await page.mouse.click(5, 5);
			await expect.poll(() => closes(page)).toBe(4);
			expect(await page.evaluate(() => (window as unknown as { escapes: number }).escapes)).toBe(3);
			expect(errors).toEqual([]);
		} finally {
			await close();
		}
	});

	it('refuses to upload a picture of 40000 × 40000, naming its size, and keeps the picture it had', async () => {
		const { page, errors, close } = await open();
		try {
			const editor = page.getByRole('region', { name: 'Image editor' });
			const before = (await page.evaluate(() => __assetEditorsPage.story())).images[0].url;
			await editor.getByRole('button', { name: 'Replace asset' }).click();
			await editor.locator('input[type="file"]').setInputFiles({
				name: 'huge.png',
				mimeType: 'image/png',
				buffer: Buffer.from(pictureHeader('png', 40000, 40000))
			});
			await expect
				.poll(() => editor.locator('.text-error').textContent())
				.toBe('The picture is 40000 × 40000 pixels; the game can draw pictures up to 8192 × 8192.');
			if (shots) await page.screenshot({ path: `${shots}/upload-huge-picture.png` });
			expect((await page.evaluate(() => __assetEditorsPage.story())).images[0].url).toBe(before);
			expect(errors.filter((text) => !text.includes('asset upload failed'))).toEqual([]);
		} finally {
			await close();
		}
	});

	it('makes an NPC of a one-row sheet: the proposed run becomes a strip of its frames in order', async () => {
		const { page, errors, close } = await open();
		try {
			await page.getByRole('button', { name: 'Create npc' }).click();
			const dialog = page.getByRole('dialog', { name: 'Create NPC' });
			await dialog.getByPlaceholder('NPC name...').fill('Runner');
			const bytes = await page.evaluate(() => __assetEditorsPage.sheetBytes(6, 1));
			await dialog
				.locator('input[type="file"]')
				.setInputFiles({ name: 'runner.png', mimeType: 'image/png', buffer: Buffer.from(bytes) });
			await dialog.getByRole('button', { name: 'Define animations' }).click();
			const define = page.getByRole('dialog', { name: 'Define NPC animations' });
			const rows = define.getByTestId('animation-draft-row');
			await expect.poll(() => rows.count()).toBe(1);
			expect(await rows.first().getByLabel('Name').inputValue()).toBe('animation');
			await rows.first().getByRole('combobox', { name: 'Move direction' }).selectOption('down');
			if (shots) await page.screenshot({ path: `${shots}/create-npc-one-row.png` });
			await define.getByRole('button', { name: 'Create NPC' }).click();
			await define.waitFor({ state: 'hidden' });

			const story = await page.evaluate(() => __assetEditorsPage.story());
			const runner = story.characters.find((character) => character.name === 'Runner')!;
			expect(await page.getByTestId('created').textContent()).toBe(`npc:${runner.id}`);
			const strip = story.animations.find((animation) => animation.id === runner.animationSet?.down)!;
			expect(strip).toMatchObject({
				name: 'animation',
				frameWidth: 16,
				frameHeight: 16,
				frameRate: 4,
				hidden: true
			});
			const picture = await page.evaluate((url) => __assetEditorsPage.picture(url), strip.url);
			expect(picture).toEqual({
				width: 96,
				height: 16,
				colours: [0, 1, 2, 3, 4, 5].map((col) => frameColour(col, 0))
			});
			expect(errors).toEqual([]);
		} finally {
			await close();
		}
	});

	it.each([
		['the filled NPC name field', 'NPC name...'],
		['nothing', null]
	])(
		'closes a create dialog with Escape while %s has the focus, and adds nothing',
		async (_name, placeholder) => {
			const { page, close } = await open();
			try {
				await page.getByRole('button', { name: 'Create npc' }).click();
				const dialog = page.getByRole('dialog', { name: 'Create NPC' });
				await dialog.getByPlaceholder('NPC name...').waitFor();
				if (placeholder) {
					// The name field is a search field: a first Escape empties it and the dialog stays.
					const name = dialog.getByPlaceholder(placeholder);
					await name.fill('Runner');
					await page.keyboard.press('Escape');
					expect(await name.inputValue()).toBe('');
					expect(await dialog.isVisible()).toBe(true);
				}
				await page.keyboard.press('Escape');
				await dialog.waitFor({ state: 'hidden' });
				// Open again: the form starts over.
				await page.getByRole('button', { name: 'Create npc' }).click();
				expect(await dialog.getByPlaceholder('NPC name...').inputValue()).toBe('');
				expect((await page.evaluate(() => __assetEditorsPage.story())).characters).toEqual([]);
			} finally {
				await close();
			}
		}
	);

	it('drags the collision box of an animated map object over the first frame of its strip', async () => {
		const { page, errors, close } = await open();
		try {
			const editor = page.getByRole('region', { name: 'Animated map object editor' });
			const picture = editor.getByTestId('collision-picture');
			await picture.scrollIntoViewIfNeeded();
			// The strip is 64 x 16; only its first 16 x 16 frame is shown, square.
			const shown = (await picture.boundingBox())!;
			expect(Math.round(shown.width)).toBe(Math.round(shown.height));
			const handle = editor.locator('.collision-box [data-mode="se"]');
			const from = (await handle.boundingBox())!;
			await page.mouse.move(from.x + 5, from.y + 5);
			await page.mouse.down();
			await page.mouse.move(shown.x + shown.width + 40, shown.y + shown.height + 40, { steps: 5 });
			await page.mouse.up();
			// Stopped at the frame's corner: 16 - 2 = 14, not the strip's 62.
			await expect
				.poll(() => editor.getByTestId('torch-box').textContent())
				.toBe('{"x":2,"y":2,"width":14,"height":14}');
			if (shots) await editor.screenshot({ path: `${shots}/map-object-editor-animated.png` });
			if (shots) await page.screenshot({ path: `${shots}/asset-editors-page.png`, fullPage: true });
			expect(errors).toEqual([]);
		} finally {
			await close();
		}
	});
});
