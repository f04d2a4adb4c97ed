/**
 * The asset picker in Chromium, on a page where it sits in a form beside a map's start list with
 * the document's list keys and undo controls: keyboard use and its ARIA, the long list that draws
 * only what is in view, thumbnails that play under the pointer, a stored id that names nothing,
 * and creating an asset in place through the kind's create dialog.
 */
import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startSession, type E2eSession } from './browser';
import type { AssetPickerPageProbe } from './asset-picker-page/entry';
import { testPageRoot } from './test-pages/roots';

declare const __assetPickerPage: AssetPickerPageProbe;

let session: E2eSession;
const shots = process.env.QM_SCREENSHOTS;

beforeAll(async () => {
	session = await startSession(testPageRoot('asset-picker-page'));
}, 120_000);
afterAll(async () => {
	await session?.close();
});

async function open(query = '') {
	const { page, errors, context } = await session.newPage();
	await page.goto(`${session.baseUrl}/${query}`, { waitUntil: 'domcontentloaded' });
	await page.waitForFunction(() => '__assetPickerPage' in window);
	return { page, errors, close: () => context.close() };
}

const picker = (page: Page, name: string) => page.getByRole('combobox', { name, exact: true });
const values = (page: Page) => page.evaluate(() => __assetPickerPage.values());
const listOf = async (page: Page, combobox: Locator) =>
	page.locator(`[id="${await combobox.getAttribute('aria-controls')}"]`);
const optionNames = async (page: Page, combobox: Locator) =>
	(await listOf(page, combobox)).getByTestId('asset-picker-option-name').allTextContents();
const activeName = async (page: Page, combobox: Locator) => {
	const id = await combobox.getAttribute('aria-activedescendant');
	return id ? page.locator(`[id="${id}"]`).getByTestId('asset-picker-option-name').textContent() : null;
};
const focusedIs = (page: Page, combobox: Locator) =>
	combobox.evaluate((element) => document.activeElement === element);

describe('keyboard', () => {
	it('opens on Enter without choosing; the arrows wrap; the active row follows aria-activedescendant; Enter chooses', async () => {
		const { page, errors, close } = await open();
		const images = picker(page, 'Picture');
		expect(await images.textContent()).toContain('Cat');
		await images.focus();
		await page.keyboard.press('Enter');
		await expect.poll(() => images.getAttribute('aria-expanded')).toBe('true');
		// Opening makes the chosen row active and gives the search field the keys; nothing is chosen.
		await expect.poll(() => activeName(page, images)).toBe('Cat');
		const search = page.getByRole('textbox', { name: 'Search image assets...' });
		await expect.poll(() => search.evaluate((element) => document.activeElement === element)).toBe(true);
		expect((await values(page)).picture).toBe('cat');
		// The hidden "Portrait" is not offered.
		expect(await optionNames(page, images)).toEqual(['Cat', 'Castle', 'Dog', 'Sky', 'Crate']);

		await page.keyboard.press('ArrowUp');
		expect(await activeName(page, images)).toBe('Crate');
		await page.keyboard.press('ArrowDown');
		expect(await activeName(page, images)).toBe('Cat');
		for (const expected of ['Castle', 'Dog', 'Sky', 'Crate', 'Cat']) {
			await page.keyboard.press('ArrowDown');
			expect(await activeName(page, images)).toBe(expected);
		}
		// The active row is the one the list marks, and the search field names it too.
		const activeId = await images.getAttribute('aria-activedescendant');
		expect(activeId).toMatch(/^asset-picker-[0-9a-z]{8}-option-0$/);
		expect(await search.getAttribute('aria-activedescendant')).toBe(activeId);
		expect(await images.getAttribute('aria-controls')).toMatch(/^asset-picker-[0-9a-z]{8}-listbox$/);
		await page.keyboard.press('ArrowDown');
		await page.keyboard.press('ArrowDown');
		await page.keyboard.press('Enter');
		await expect.poll(async () => (await values(page)).picture).toBe('dog');
		expect(await images.getAttribute('aria-expanded')).toBe('false');
		expect(await images.getAttribute('aria-activedescendant')).toBeNull();
		expect(await focusedIs(page, images)).toBe(true);
		expect(await images.textContent()).toContain('Dog');
		expect(errors).toEqual([]);
		await close();
	});

	it('typing searches names and packs; Escape closes, returns the focus and changes nothing', async () => {
		const { page, errors, close } = await open();
		const images = picker(page, 'Picture');
		await images.click();
		await page.keyboard.type('dungeon');
		await expect.poll(() => optionNames(page, images)).toEqual(['Crate']);
		await page.keyboard.press('Control+a');
		await page.keyboard.type('zzz');
		await expect
			.poll(async () => (await listOf(page, images)).textContent())
			.toContain('No image assets found.');
		expect(await images.getAttribute('aria-activedescendant')).toBeNull();
		await page.keyboard.press('Escape');
		await expect.poll(() => images.getAttribute('aria-expanded')).toBe('false');
		expect(await focusedIs(page, images)).toBe(true);
		expect((await values(page)).picture).toBe('cat');
		// Opening again starts with an empty search.
		await page.keyboard.press('ArrowDown');
		await expect.poll(() => optionNames(page, images)).toHaveLength(5);
		expect(await page.getByRole('textbox', { name: 'Search image assets...' }).inputValue()).toBe('');
		expect(errors).toEqual([]);
		await close();
	});

	it("keys on the picker are its own: the selected action stays, its order too, and Ctrl+Z in the search is the field's", async () => {
		const { page, errors, close } = await open();
		// Select the first action of the start list, then reorder it so that the list has an undo step.
		await page.locator('[role="row"][data-action-id="a1"]').click();
		await expect.poll(() => page.evaluate(() => __assetPickerPage.selectedActions())).toEqual(['a1']);
		await page.keyboard.press('Alt+ArrowDown');
		await expect.poll(() => page.evaluate(() => __assetPickerPage.startList())).toEqual(['a2', 'a1', 'a3']);

		const sounds = picker(page, 'Sound');
		await sounds.focus();
		await page.keyboard.press('ArrowDown');
		await expect.poll(() => activeName(page, sounds)).toBe('Chime');
		await page.keyboard.press('ArrowDown');
		await page.keyboard.press('Enter');
		await expect.poll(async () => (await values(page)).sound).toBe('creak');
		// On the closed button the arrows open the picker rather than move the selection.
		await page.keyboard.press('ArrowUp');
		await expect.poll(() => sounds.getAttribute('aria-expanded')).toBe('true');
		// Ctrl+Z in the search field undoes the typing, not the list's reorder.
		const search = page.getByRole('textbox', { name: 'Search audio assets...' });
		await page.keyboard.type('boo');
		await expect.poll(() => optionNames(page, sounds)).toEqual(['Boom']);
		await page.keyboard.press('Control+z');
		await expect.poll(() => search.inputValue()).not.toBe('boo');
		await page.keyboard.press('Escape');
		await expect.poll(() => sounds.getAttribute('aria-expanded')).toBe('false');
		expect(await page.evaluate(() => __assetPickerPage.selectedActions())).toEqual(['a1']);
		expect(await page.evaluate(() => __assetPickerPage.startList())).toEqual(['a2', 'a1', 'a3']);
		expect((await values(page)).sound).toBe('creak');
		// Escape on the closed button is the document's again: it clears the selection.
		await page.keyboard.press('Escape');
		await expect.poll(() => page.evaluate(() => __assetPickerPage.selectedActions())).toEqual([]);
		expect(errors).toEqual([]);
		await close();
	});
});

describe('what the button shows', () => {
	it('a stored id naming no picture shows that id in warning colours; a hidden one shows its name so', async () => {
		const { page, errors, close } = await open();
		const gone = picker(page, 'Gone picture');
		expect(await gone.getAttribute('data-selection')).toBe('missing');
		expect((await gone.textContent())!.replace(/\s+/g, ' ')).toContain('gone-id Missing');
		expect(await gone.getAttribute('aria-invalid')).toBe('true');
		expect(await gone.getAttribute('title')).toBe('No image has the id "gone-id"');
		const colour = await gone.evaluate((element) => getComputedStyle(element).color);
		const plain = await picker(page, 'Picture').evaluate((element) => getComputedStyle(element).color);
		expect(colour).not.toBe(plain);

		const hidden = picker(page, 'Hidden picture');
		expect(await hidden.getAttribute('data-selection')).toBe('unlisted');
		expect((await hidden.textContent())!.replace(/\s+/g, ' ')).toContain('Portrait Hidden');
		expect(await hidden.getAttribute('title')).toBe('Image "portrait" is hidden');
		if (shots) await page.screenshot({ path: `${shots}/asset-picker-warnings.png` });

		// Choosing a real picture ends the warning.
		await gone.click();
		await page.getByRole('option', { name: 'Sky' }).click();
		await expect.poll(() => gone.getAttribute('data-selection')).toBe('offered');
		expect(await gone.getAttribute('aria-invalid')).toBeNull();
		expect(errors).toEqual([]);
		await close();
	});

	it('the clear button empties the choice without opening the list', async () => {
		const { page, errors, close } = await open();
		const images = picker(page, 'Picture');
		await images.getByRole('button', { name: 'Clear selection' }).click();
		await expect.poll(async () => (await values(page)).picture).toBeNull();
		expect(await images.getAttribute('aria-expanded')).toBe('false');
		expect(await focusedIs(page, images)).toBe(true);
		expect(await images.textContent()).toContain('Select image...');
		expect(errors).toEqual([]);
		await close();
	});
});

describe('the long list', () => {
	it('150 animations draw only the rows in view; the arrows scroll the active row into view, wrapping', async () => {
		const { page, errors, close } = await open();
		const walks = picker(page, 'Walk');
		await walks.click();
		const list = await listOf(page, walks);
		// The view (its height measured) and four rows of overscan below it.
		const height = await list.evaluate((element) => element.clientHeight);
		expect(height).toBeGreaterThanOrEqual(192);
		await expect.poll(() => list.getByRole('option').count()).toBe(Math.ceil(height / 56) + 8);
		expect(await list.evaluate((element) => element.scrollHeight)).toBe(150 * 56);
		// Arrow Up from the first row goes to the last, scrolled into view.
		await expect.poll(() => activeName(page, walks)).toBe('Fire');
		await page.keyboard.press('ArrowUp');
		await expect.poll(() => activeName(page, walks)).toBe('Walk 148');
		const row = page.locator(`[id="${await walks.getAttribute('aria-activedescendant')}"]`);
		expect(await row.getAttribute('data-index')).toBe('149');
		const [rowBox, listBox] = [await row.boundingBox(), await list.boundingBox()];
		expect(rowBox!.y + rowBox!.height).toBeLessThanOrEqual(listBox!.y + listBox!.height + 1);
		expect(rowBox!.y).toBeGreaterThanOrEqual(listBox!.y - 1);
		expect(await list.getByRole('option').count()).toBeLessThanOrEqual(Math.ceil(height / 56) + 8);
		await page.keyboard.press('ArrowDown');
		await expect.poll(() => activeName(page, walks)).toBe('Fire');
		// Bob's walks are found by his name.
		await page.keyboard.type('bob');
		await expect.poll(() => optionNames(page, walks)).toEqual(['Walk 007', 'Walk 120']);
		expect(errors).toEqual([]);
		await close();
	});

	it('a thumbnail plays under the pointer and rests on its first frame', async () => {
		const { page, errors, close } = await open();
		const walks = picker(page, 'Walk');
		await walks.click();
		const fire = page.getByRole('option', { name: 'Fire' });
		const strip = fire.getByTestId('animation-strip-preview');
		await expect.poll(() => strip.getAttribute('data-frames')).toBe('4');
		expect(await strip.getAttribute('data-frame')).toBe('0');
		await page.getByRole('option', { name: 'Walk 001' }).hover();
		await fire.hover();
		await expect.poll(() => strip.getAttribute('data-frame'), { timeout: 3000 }).not.toBe('0');
		await page.getByRole('option', { name: 'Walk 001' }).hover();
		await expect.poll(() => strip.getAttribute('data-frame')).toBe('0');
		expect(errors).toEqual([]);
		await close();
	});
});

describe('creating', () => {
	it('"+ Create new image" opens the dialog; the new picture is chosen and its row made active; Escape in the dialog closes only the dialog', async () => {
		const { page, errors, close } = await open();
		const images = picker(page, 'Picture');
		await images.click();
		await page.getByRole('button', { name: '+ Create new image' }).click();
		const dialog = page.getByRole('dialog', { name: 'Create test asset' });
		await dialog.waitFor();
		await page.keyboard.press('Escape');
		await dialog.waitFor({ state: 'hidden' });
		expect(await images.getAttribute('aria-expanded')).toBe('true');

		await page.getByRole('button', { name: '+ Create new image' }).click();
		await dialog.getByRole('textbox', { name: 'New name' }).fill('Lighthouse');
		await dialog.getByRole('button', { name: 'Create image' }).click();
		const made = await page.evaluate(() => __assetPickerPage.story().images!.at(-1)!);
		expect(made.name).toBe('Lighthouse');
		await expect.poll(async () => (await values(page)).picture).toBe(made.id);
		await expect.poll(() => activeName(page, images)).toBe('Lighthouse');
		const search = page.getByRole('textbox', { name: 'Search image assets...' });
		await expect.poll(() => search.evaluate((element) => document.activeElement === element)).toBe(true);
		expect(await images.textContent()).toContain('Lighthouse');
		expect(errors).toEqual([]);
		await close();
	});

	it('an animation made from an animation input is hidden, joins the player and is picked after its row is listed', async () => {
		const { page, errors, close } = await open();
		const input = picker(page, 'Player animation');
		await input.click();
		expect(await optionNames(page, input)).toEqual(['Fire']);
		await page.getByRole('button', { name: '+ Create new animation' }).click();
		await page
			.getByRole('dialog', { name: 'Create test asset' })
			.getByRole('button', { name: 'Create animations' })
			.click();
		const state = await page.evaluate(() => {
			const story = __assetPickerPage.story();
			return { made: story.animations.slice(-2), player: story.player.animations };
		});
		expect(state.made.map((animation) => animation.hidden)).toEqual([true, true]);
		expect(state.player).toEqual(['fire', ...state.made.map((animation) => animation.id)]);
		// The dialog was asked for hidden animations with roles; the pick came after the roles.
		expect(await page.evaluate(() => __assetPickerPage.dialogCalls().at(-1))).toEqual({
			open: true,
			hidden: true,
			showRoles: true
		});
		await expect.poll(async () => (await values(page)).player).toBe(state.made[1].id);
		await expect.poll(() => activeName(page, input)).toBe('Made up');
		expect(await optionNames(page, input)).toEqual(['Fire', 'Made down', 'Made up']);
		expect(errors).toEqual([]);
		await close();
	});

	it('a kind without a registered dialog offers the footer disabled', async () => {
		const { page, errors, close } = await open('?no-dialogs');
		await picker(page, 'Picture').click();
		expect(await page.getByRole('button', { name: '+ Create new image' }).isDisabled()).toBe(true);
		await page.keyboard.press('Escape');
		await picker(page, 'Sound').click();
		expect(await page.getByRole('button', { name: '+ Create new audio' }).isDisabled()).toBe(true);
		expect(errors).toEqual([]);
		await close();
	});
});
