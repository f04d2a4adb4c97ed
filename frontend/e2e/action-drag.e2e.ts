/**
 * Dragging action rows in Chromium with stepped pointer moves: the selection dragged as one group
 * card and undone in one step, rows kept inside their own list (a conditional's list included),
 * and runs of rows selected by sweeping the pointer over them.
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
	return { page, errors, close: () => context.close() };
}

const row = (page: Page, id: string) => page.locator(`[role="row"][data-action-id="${id}"]`);
/** A click on a row's free space (right of the name, left of the options button). */
const clickRow = (page: Page, id: string, modifiers: ('Shift' | 'Control')[] = []) =>
	row(page, id).click({ position: { x: 250, y: 8 }, modifiers });
const selectedRows = (page: Page) =>
	page
		.locator('[role="row"][aria-selected="true"]')
		.evaluateAll((rows) => rows.map((r) => r.getAttribute('data-action-id')));
/** The ids of the rows shown directly in the first list inside an element (not in its conditionals). */
const shownIds = (page: Page, container: string) =>
	page
		.locator(container)
		.locator('[role="grid"]')
		.first()
		.locator(':scope > [role="rowgroup"] > div > [role="row"]')
		.evaluateAll((rows) => rows.map((r) => r.getAttribute('data-action-id')));
const groupIds = (page: Page) => page.evaluate(() => __actionListPage.ids('A', 'grp'));
const conditionalLists = (page: Page) =>
	page.evaluate(() => ({
		top: __actionListPage.ids('A', 'cev'),
		nested: __actionListPage.nested('cev', 'if1')
	}));

async function box(page: Page, id: string) {
	const found = await row(page, id).boundingBox();
	if (!found) throw new Error(`row ${id} is not shown`);
	return found;
}

/** Presses at `from`, moves in small steps to `to` and dwells there; `release` false keeps the button down. */
async function dragTo(
	page: Page,
	from: { x: number; y: number },
	to: { x: number; y: number },
	release = true
) {
	await page.mouse.move(from.x, from.y);
	await page.mouse.down();
	const steps = 12;
	for (let i = 1; i <= steps; i++) {
		await page.mouse.move(from.x + ((to.x - from.x) * i) / steps, from.y + ((to.y - from.y) * i) / steps);
		await page.waitForTimeout(30);
	}
	// The drag library looks at the pointer every couple of hundred milliseconds.
	await page.waitForTimeout(500);
	if (!release) return;
	await page.mouse.up();
	await expect.poll(() => page.locator('#dnd-action-dragged-el').count()).toBe(0);
}

/** Drags a row by its free space onto the lower or upper edge of another row. */
async function dragRow(page: Page, id: string, target: string, edge: 'top' | 'bottom', release = true) {
	const from = await box(page, id);
	const to = await box(page, target);
	await dragTo(
		page,
		{ x: from.x + 250, y: from.y + 8 },
		{ x: to.x + 250, y: edge === 'top' ? to.y + 3 : to.y + to.height - 4 },
		release
	);
}

describe('dragging the selection', () => {
	it('moves all three selected rows as one card, and one Ctrl+Z puts them back', async () => {
		const { page, errors, close } = await open();
		await page.evaluate(() => __actionListPage.setTab('events'));
		await clickRow(page, 'g2');
		await clickRow(page, 'g4', ['Control']);
		await clickRow(page, 'g5', ['Control']);
		await dragRow(page, 'g4', 'g1', 'top', false);
		// While dragging: one card with a count badge, and a placeholder naming the three rows.
		const card = page.locator('#dnd-action-dragged-el [data-group-card]');
		expect(await card.locator('[data-group-count]').textContent()).toBe('3');
		expect(await page.locator('[data-group-placeholder] .truncate').allTextContents()).toEqual([
			'Wait g2',
			'Wait g4',
			'Wait g5'
		]);
		await page.mouse.up();

		const moved = ['g2', 'g4', 'g5', 'g1', 'g3', 'g6'];
		await expect.poll(() => groupIds(page)).toEqual(moved);
		await expect.poll(() => shownIds(page, '#event-grp')).toEqual(moved);
		expect(await page.evaluate(() => __actionListPage.storyCloneable())).toBe(true);

		await page.keyboard.press('Control+z');
		const original = ['g1', 'g2', 'g3', 'g4', 'g5', 'g6'];
		await expect.poll(() => groupIds(page)).toEqual(original);
		await expect.poll(() => shownIds(page, '#event-grp')).toEqual(original);
		// That was the only entry: the drop was one step.
		await expect.poll(() => page.getByRole('button', { name: /Undo/ }).isDisabled()).toBe(true);
		expect(errors).toEqual([]);
		await close();
	});
});

describe('lists keep their rows', () => {
	it('a conditional reorders its own rows; rows do not cross into or out of it; it moves with its rows', async () => {
		const { page, errors, close } = await open();
		await clickRow(page, 'k1');
		await dragRow(page, 'k1', 'k3', 'bottom');
		await expect
			.poll(() => conditionalLists(page))
			.toEqual({ top: ['c1', 'if1', 'c2'], nested: ['k2', 'k3', 'k1'] });

		// Out of the conditional, onto the last row of the event: the conditional's list is its only home.
		await dragRow(page, 'k1', 'c2', 'bottom');
		expect(await conditionalLists(page)).toEqual({ top: ['c1', 'if1', 'c2'], nested: ['k2', 'k3', 'k1'] });
		expect(await shownIds(page, '[data-action-id="if1"]')).toEqual(['k2', 'k3', 'k1']);

		// Into the conditional's list: the row stays in the event's list.
		await clickRow(page, 'c1');
		await dragRow(page, 'c1', 'k3', 'bottom');
		const after = await conditionalLists(page);
		expect(after.nested).toEqual(['k2', 'k3', 'k1']);
		expect([...after.top].sort()).toEqual(['c1', 'c2', 'if1']);

		// The conditional dragged by its header takes its rows along.
		await page
			.locator('[data-action-id="if1"] [data-conditional-header]')
			.click({ position: { x: 280, y: 8 } });
		expect(await selectedRows(page)).toEqual(['if1']);
		const header = await page.locator('[data-action-id="if1"] [data-conditional-header]').boundingBox();
		const last = await box(page, 'c2');
		await dragTo(
			page,
			{ x: header!.x + 250, y: header!.y + 8 },
			{ x: last.x + 250, y: last.y + last.height - 4 }
		);
		await expect.poll(() => page.evaluate(() => __actionListPage.ids('A', 'cev').at(-1))).toBe('if1');
		expect(await conditionalLists(page)).toMatchObject({ nested: ['k2', 'k3', 'k1'] });
		expect(await shownIds(page, '[data-action-id="if1"]')).toEqual(['k2', 'k3', 'k1']);

		// The selected conditional is a drag handle, but its operand field still takes presses and typing.
		expect(await selectedRows(page)).toEqual(['if1']);
		await page.locator('[data-action-id="if1"] [data-conditional-header] input').click();
		await page.keyboard.press('Control+a');
		await page.keyboard.type('42');
		await page.keyboard.press('Tab');
		await expect.poll(() => page.evaluate(() => __actionListPage.operand('if1'))).toBe(42);
		expect(errors).toEqual([]);
		await close();
	});
});

describe('sweeping', () => {
	it('over three rows selects them; the press does not drag and the release click keeps the selection', async () => {
		const { page, errors, close } = await open();
		const g2 = await box(page, 'g2');
		const g4 = await box(page, 'g4');
		const x = g2.x + 250;
		await page.mouse.move(x, g2.y + 10);
		await page.mouse.down();
		await page.mouse.move(x, g4.y + 10, { steps: 8 });
		expect(await selectedRows(page)).toEqual(['g2', 'g3', 'g4']);
		// Leave the list sideways and come back into the first row, so the release lands on a row
		// the sweep already holds: its click must not make that row the only selected one.
		const outside = g2.x + g2.width + 6;
		await page.mouse.move(outside, g4.y + 10, { steps: 3 });
		await page.mouse.move(outside, g2.y + 10, { steps: 5 });
		await page.mouse.move(x, g2.y + 10, { steps: 3 });
		await page.mouse.up();
		expect(await selectedRows(page)).toEqual(['g2', 'g3', 'g4']);
		expect(await groupIds(page)).toEqual(['g1', 'g2', 'g3', 'g4', 'g5', 'g6']);
		// Only that one click is swallowed: the next click selects as usual.
		await clickRow(page, 'g3');
		expect(await selectedRows(page)).toEqual(['g3']);
		expect(errors).toEqual([]);
		await close();
	});
});
