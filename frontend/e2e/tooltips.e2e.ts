/**
 * Tooltips in Chromium stay inside the window: the project location's tip in the New project
 * dialog (which clips what overflows its box), and the grid settings tip at the window's right edge,
 * also in a window too narrow for the tip's own side.
 */
import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startSession, type E2eSession } from './browser';
import { projectsFolderPages } from './projects-folder';

const exampleFolder = 'qm_dfh7wren_dead-friend';
const shots = process.env.QM_SCREENSHOTS;
/** Tips keep this far from the window's edges. */
const padding = 8;

let session: E2eSession;
let projects: ReturnType<typeof projectsFolderPages>;

beforeAll(async () => {
	session = await startSession();
	projects = projectsFolderPages(session);
});
afterAll(async () => {
	await projects?.close();
	await session?.close();
});

/** Rests the pointer on `trigger` and answers the tip shown, after checking it names `text`. */
async function hoverTip(page: Page, trigger: Locator, text: string) {
	await trigger.hover();
	const tip = page.getByRole('tooltip', { name: text });
	await expect.poll(() => tip.evaluate((node) => getComputedStyle(node).visibility)).toBe('visible');
	expect(await tip.textContent()).toBe(text);
	// The trigger names the tip it shows.
	expect(await trigger.getAttribute('aria-describedby')).toBe(await tip.getAttribute('id'));
	return tip;
}

/** Whether the box lies whole inside the window, `padding` pixels from every edge. */
async function insideWindow(page: Page, tip: Locator) {
	const box = (await tip.boundingBox())!;
	const size = page.viewportSize()!;
	return {
		left: box.x >= padding - 0.5,
		top: box.y >= padding - 0.5,
		right: box.x + box.width <= size.width - padding + 0.5,
		bottom: box.y + box.height <= size.height - padding + 0.5
	};
}
const allInside = { left: true, top: true, right: true, bottom: true };

describe('tooltips stay inside the window', () => {
	it.each([
		['a wide window', 1280],
		['a narrow window', 420]
	])("the New project dialog's project location tip, in %s", async (_name, width) => {
		const { page, errors } = await projects.newPage();
		await page.setViewportSize({ width, height: 700 });
		await page.goto(session.baseUrl + '/editor');
		await page.getByRole('button', { name: '+ New project' }).click();
		const dialog = page.getByRole('dialog', { name: 'New project' });
		await dialog.waitFor();
		const info = dialog
			.locator('label', { hasText: 'Project location' })
			.locator('xpath=following-sibling::span');
		const tip = await hoverTip(page, info, 'Projects are saved in your managed projects folder');
		expect(await insideWindow(page, tip)).toEqual(allInside);
		// Above the dialog's box, not cut off by it: the tip sits in the dialog, outside its box.
		expect(await tip.evaluate((node) => node.parentElement?.tagName)).toBe('DIALOG');
		if (shots) await page.screenshot({ path: `${shots}/tooltip-new-project-${width}.png` });
		// Leaving the icon takes the tip away.
		await page.mouse.move(5, 5);
		await expect.poll(() => page.getByRole('tooltip').count()).toBe(0);
		expect(errors).toEqual([]);
		await page.close();
	});

	it('the grid settings tip at the right edge of the map editor', async () => {
		const { page, errors } = await projects.newPage();
		await page.goto(session.baseUrl + '/editor');
		await page.locator(`[data-folder="${exampleFolder}"]`).click();
		await page.waitForURL(/\/maps\/map-wake$/);
		const button = page.getByRole('button', { name: 'Grid settings' });
		await button.waitFor();
		const tip = await hoverTip(page, button.locator('xpath=..'), 'Grid settings');
		expect(await insideWindow(page, tip)).toEqual(allInside);
		// Below the button it names, as asked, since there is room there.
		const buttonBox = (await button.boundingBox())!;
		expect((await tip.boundingBox())!.y).toBeGreaterThan(buttonBox.y + buttonBox.height);
		if (shots) await page.screenshot({ path: `${shots}/tooltip-grid-settings.png` });
		expect(errors).toEqual([]);
		await page.close();
	});
});
