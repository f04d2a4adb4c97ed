/**
 * Action lists in Chromium: selecting with clicks and keys, the row menu's copy targets, keys typed
 * into text fields, and undoing a paste after switching maps.
 */
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startSession, type E2eSession } from './browser';
import { testPageRoot } from './test-pages/roots';
import type { ActionListPageProbe } from './action-list-page/entry';

declare const __actionListPage: ActionListPageProbe;

let session: E2eSession;
let pageRoot = '';
beforeAll(async () => {
	pageRoot = testPageRoot('action-list-page');
	session = await startSession(pageRoot);
}, 120_000);
afterAll(async () => {
	await session?.close();
});

async function open() {
	const { page, errors, context } = await session.newPage();
	await page.goto(session.baseUrl + '/', { waitUntil: 'domcontentloaded' });
	await page.waitForFunction(() => '__actionListPage' in window);
	return { page, errors, close: () => context.close() };
}

const row = (page: Page, id: string) => page.locator(`[role="row"][data-action-id="${id}"]`);
/** A click on the row's free space (right of the name, left of the options button). */
const clickRow = (page: Page, id: string, modifiers: ('Shift' | 'Control')[] = []) =>
	row(page, id).click({ position: { x: 300, y: 8 }, modifiers });
const selectedRows = (page: Page) =>
	page
		.locator('[role="row"][aria-selected="true"]')
		.evaluateAll((rows) => rows.map((r) => r.getAttribute('data-action-id')));

describe('selecting rows', () => {
	it('Ctrl+A from a middle row selects to the end; Shift-click in another list selects one', async () => {
		const { page, errors, close } = await open();
		await clickRow(page, 'a2');
		await page.keyboard.press('Control+a');
		expect(await selectedRows(page)).toEqual(['a2', 'a3', 'a4']);
		await clickRow(page, 'e2', ['Shift']);
		expect(await selectedRows(page)).toEqual(['e2']);
		// A press outside the rows clears the selection.
		await page.locator('#active-map').click();
		expect(await selectedRows(page)).toEqual([]);
		expect(errors).toEqual([]);
		await close();
	});
});

describe('row menu', () => {
	it('Copy on an unselected row copies that row, on a selected row the selection', async () => {
		const { page, close } = await open();
		await clickRow(page, 'a1');
		await clickRow(page, 'a2', ['Control']);
		await row(page, 'e1').click({ button: 'right', position: { x: 300, y: 8 } });
		await page.locator('[data-action-context-menu] [role="menuitem"]', { hasText: 'Copy' }).click();
		await expect.poll(() => page.getByText('Action copied').count()).toBe(1);
		// Paste below e2 through the menu: one copy of e1.
		await row(page, 'e2').click({ button: 'right', position: { x: 300, y: 8 } });
		await page.locator('[data-action-context-menu] [role="menuitem"]', { hasText: 'Paste' }).hover();
		await page.locator('[data-action-context-menu] [role="menuitem"]', { hasText: 'Below' }).click();
		expect(await page.evaluate(() => __actionListPage.names('A', 'ev'))).toEqual([
			'Wait e1',
			'Wait e2',
			'Wait e1'
		]);
		// Now on a selected row: both selected actions.
		await clickRow(page, 'a1');
		await clickRow(page, 'a2', ['Control']);
		await row(page, 'a2').click({ button: 'right', position: { x: 300, y: 8 } });
		await page.locator('[data-action-context-menu] [role="menuitem"]', { hasText: 'Copy' }).click();
		await expect.poll(() => page.getByText('2 actions copied').count()).toBe(1);
		await clickRow(page, 'a4');
		await page.keyboard.press('Control+v');
		expect(await page.evaluate(() => __actionListPage.names('A'))).toEqual([
			'Wait a1',
			'Wait a2',
			'Wait a3',
			'Wait a4',
			'Wait a1',
			'Wait a2'
		]);
		await expect.poll(() => page.getByText('2 actions pasted').count()).toBe(1);
		await close();
	});
});

describe('keys', () => {
	it('typed into an input or editable content do nothing to the list', async () => {
		const { page, close } = await open();
		await clickRow(page, 'a2');
		for (const field of ['#text-field', '#editable']) {
			await page.locator(field).click();
			// The click outside the rows cleared the selection: select again, then type into the field.
			await clickRow(page, 'a2');
			await page.locator(field).focus();
			await page.keyboard.press('Control+a');
			await page.keyboard.press('Control+c');
			await page.keyboard.press('Alt+ArrowDown');
			await page.keyboard.press('Control+v');
			expect(await page.evaluate(() => __actionListPage.selected())).toEqual(['a2']);
		}
		expect(await page.evaluate(() => __actionListPage.ids('A'))).toEqual(['a1', 'a2', 'a3', 'a4']);
		expect(await page.getByText('Action copied').count()).toBe(0);
		await close();
	});

	it('a paste survives Ctrl+Z in the map tab and in the events tab of another map; the events tab of its map undoes it', async () => {
		const { page, close } = await open();
		await clickRow(page, 'a1');
		await page.keyboard.press('Control+c');
		await page.keyboard.press('Control+v');
		expect(await page.evaluate(() => __actionListPage.ids('A'))).toHaveLength(5);
		// The map tab, on the same map: the key is the map's.
		await page.locator('#active-map').click();
		await page.keyboard.press('Control+z');
		expect(await page.evaluate(() => __actionListPage.ids('A'))).toHaveLength(5);
		// The events tab of map B leaves A's paste alone.
		await page.evaluate(() => __actionListPage.setTab('events'));
		await page.evaluate(() => __actionListPage.switchMap('B'));
		await expect.poll(() => page.locator('#active-map').textContent()).toBe('B');
		await page.keyboard.press('Control+z');
		expect(await page.evaluate(() => __actionListPage.ids('B'))).toEqual(['b1', 'b2']);
		expect(await page.evaluate(() => __actionListPage.ids('A'))).toHaveLength(5);
		await expect.poll(() => row(page, 'b1').count()).toBe(1);
		expect(await page.getByText('Paste undone').count()).toBe(0);
		await page.evaluate(() => __actionListPage.switchMap('A'));
		await page.keyboard.press('Control+z');
		expect(await page.evaluate(() => __actionListPage.ids('A'))).toEqual(['a1', 'a2', 'a3', 'a4']);
		await expect.poll(() => page.getByText('Paste undone').count()).toBe(1);
		await close();
	});

	it('Alt+arrows move the selection and the events tab undoes and redoes the move', async () => {
		const { page, close } = await open();
		await page.evaluate(() => __actionListPage.setTab('events'));
		await clickRow(page, 'a2');
		await clickRow(page, 'a3', ['Shift']);
		await page.keyboard.press('Alt+ArrowUp');
		expect(await page.evaluate(() => __actionListPage.ids('A'))).toEqual(['a2', 'a3', 'a1', 'a4']);
		await page.keyboard.press('Control+z');
		expect(await page.evaluate(() => __actionListPage.ids('A'))).toEqual(['a1', 'a2', 'a3', 'a4']);
		await page.getByRole('button', { name: /Redo/ }).click();
		expect(await page.evaluate(() => __actionListPage.ids('A'))).toEqual(['a2', 'a3', 'a1', 'a4']);
		await close();
	});
});
