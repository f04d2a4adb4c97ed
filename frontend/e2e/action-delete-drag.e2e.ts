/**
 * Action rows in Chromium: deleting one says what will happen and the toast after it offers "Undo";
 * a row (or the selection) released above its list lands first, released below it lands last, and
 * released beside it stays where it was.
 */
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startSession, type E2eSession } from './browser';
import { testPageRoot } from './test-pages/roots';
import type { ActionListPageProbe } from './action-list-page/entry';

declare const __actionListPage: ActionListPageProbe;

let session: E2eSession;
beforeAll(async () => {
	session = await startSession(testPageRoot('action-list-page'));
}, 120_000);
afterAll(async () => {
	await session?.close();
});

async function open() {
	const { page, errors, context } = await session.newPage();
	await page.goto(session.baseUrl + '/', { waitUntil: 'domcontentloaded' });
	await page.waitForFunction(() => '__actionListPage' in window);
	await page.evaluate(() => __actionListPage.setTab('events'));
	return { page, errors, close: () => context.close() };
}

const row = (page: Page, id: string) => page.locator(`[role="row"][data-action-id="${id}"]`);
/** A click on a row's free space (right of the name, left of the options button). */
const clickRow = (page: Page, id: string, modifiers: ('Control' | 'Shift')[] = []) =>
	row(page, id).click({ position: { x: 250, y: 8 }, modifiers });
const groupIds = (page: Page) => page.evaluate(() => __actionListPage.ids('A', 'grp'));

async function box(page: Page, id: string) {
	const found = await row(page, id).boundingBox();
	if (!found) throw new Error(`row ${id} is not shown`);
	return found;
}

/** Presses on a row's free space, moves in small steps to `to`, dwells and lets go. */
async function dragRowTo(page: Page, id: string, to: { x: number; y: number }) {
	const from = await box(page, id);
	const start = { x: from.x + 250, y: from.y + 8 };
	await page.mouse.move(start.x, start.y);
	await page.mouse.down();
	const steps = 12;
	for (let i = 1; i <= steps; i++) {
		await page.mouse.move(start.x + ((to.x - start.x) * i) / steps, start.y + ((to.y - start.y) * i) / steps);
		await page.waitForTimeout(30);
	}
	// The drag library looks at the pointer every couple of hundred milliseconds.
	await page.waitForTimeout(500);
	await page.mouse.up();
	await expect.poll(() => page.locator('#dnd-action-dragged-el').count()).toBe(0);
}

/** A point `distance` pixels above the top of row `id` (negative: below its bottom), at the rows' free space. */
async function pastEdge(page: Page, id: string, edge: 'above' | 'below', distance = 24) {
	const found = await box(page, id);
	return { x: found.x + 250, y: edge === 'above' ? found.y - distance : found.y + found.height + distance };
}

describe('deleting an action', () => {
	it('says that "Undo" follows, and the toast\'s "Undo" puts the action back in its place', async () => {
		const { page, errors, close } = await open();
		await row(page, 'e1').click({ button: 'right', position: { x: 300, y: 8 } });
		await page.locator('[data-action-context-menu] [role="menuitem"]', { hasText: 'Delete' }).click();
		const dialog = page.getByRole('dialog', { name: 'Delete action' });
		await dialog.waitFor();
		const text = await dialog.textContent();
		expect(text).toContain(
			'The action will be removed from its list. "Undo" in the message that follows puts it back.'
		);
		expect(text).not.toContain('cannot be undone');
		await dialog.getByRole('button', { name: 'Delete', exact: true }).click();
		expect(await page.evaluate(() => __actionListPage.ids('A', 'ev'))).toEqual(['e2']);

		const toast = page.getByRole('alert').filter({ hasText: 'Action deleted' });
		await toast.getByRole('button', { name: 'Undo' }).click();
		await expect.poll(() => page.evaluate(() => __actionListPage.ids('A', 'ev'))).toEqual(['e1', 'e2']);
		await expect.poll(() => row(page, 'e1').count()).toBe(1);
		expect(errors).toEqual([]);
		await close();
	});
});

describe('dragging past the ends of a list', () => {
	it.each([
		['above the first row lands first', 'g4', 'g1', 'above', ['g4', 'g1', 'g2', 'g3', 'g5', 'g6'], 24],
		['far above the list lands first', 'g4', 'g1', 'above', ['g4', 'g1', 'g2', 'g3', 'g5', 'g6'], 60],
		['below the last row lands last', 'g3', 'g6', 'below', ['g1', 'g2', 'g4', 'g5', 'g6', 'g3'], 24],
		['above the list when already first stays', 'g1', 'g1', 'above', ['g1', 'g2', 'g3', 'g4', 'g5', 'g6'], 24]
	] as const)('a row released %s', async (_name, id, edgeRow, edge, order, distance) => {
		const { page, errors, close } = await open();
		await clickRow(page, id);
		await dragRowTo(page, id, await pastEdge(page, edgeRow, edge, distance));
		await expect.poll(() => groupIds(page)).toEqual([...order]);
		// Only a change of order is a step to undo.
		const changed = order.join() !== 'g1,g2,g3,g4,g5,g6';
		expect(await page.getByRole('button', { name: /Undo/ }).isDisabled()).toBe(!changed);
		expect(errors).toEqual([]);
		await close();
	});

	it('the selection released above the list lands first together, as one undo step', async () => {
		const { page, errors, close } = await open();
		await clickRow(page, 'g3');
		await clickRow(page, 'g5', ['Control']);
		await dragRowTo(page, 'g5', await pastEdge(page, 'g1', 'above'));
		await expect.poll(() => groupIds(page)).toEqual(['g3', 'g5', 'g1', 'g2', 'g4', 'g6']);
		await page.keyboard.press('Control+z');
		await expect.poll(() => groupIds(page)).toEqual(['g1', 'g2', 'g3', 'g4', 'g5', 'g6']);
		expect(errors).toEqual([]);
		await close();
	});

	it("a conditional's row released above its list, over the event's rows, lands first in the conditional", async () => {
		const { page, errors, close } = await open();
		await clickRow(page, 'k3');
		// Above the conditional's first row is its header, inside the event's list.
		await dragRowTo(page, 'k3', await pastEdge(page, 'k1', 'above', 12));
		await expect
			.poll(() => page.evaluate(() => __actionListPage.nested('cev', 'if1')))
			.toEqual(['k3', 'k1', 'k2']);
		expect(await page.evaluate(() => __actionListPage.ids('A', 'cev'))).toEqual(['c1', 'if1', 'c2']);
		expect(errors).toEqual([]);
		await close();
	});

	it('a row released beside the list stays where it was and records nothing', async () => {
		const { page, errors, close } = await open();
		await clickRow(page, 'g3');
		const list = (await page.locator('#event-grp').boundingBox())!;
		const first = await box(page, 'g1');
		// Right of the list, level with its first row.
		await dragRowTo(page, 'g3', { x: list.x + list.width + 150, y: first.y + 8 });
		await expect.poll(() => groupIds(page)).toEqual(['g1', 'g2', 'g3', 'g4', 'g5', 'g6']);
		expect(await page.getByRole('button', { name: /Undo/ }).isDisabled()).toBe(true);
		expect(errors).toEqual([]);
		await close();
	});
});
