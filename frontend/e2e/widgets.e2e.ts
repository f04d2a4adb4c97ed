import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startSession, type E2eSession } from './browser';
import { testPageRoot } from './test-pages/roots';

let session: E2eSession;
beforeAll(async () => {
	session = await startSession(testPageRoot('widget-gallery-page'));
});
afterAll(async () => {
	await session?.close();
});

async function openGallery(clock = false) {
	const opened = await session.newPage();
	if (clock) {
		// Time stands still between the test's steps, however slow the machine: only runFor moves it.
		await opened.page.clock.install({ time: 0 });
		await opened.page.clock.pauseAt(1_000);
	}
	await opened.page.goto(session.baseUrl + '/');
	await opened.page.getByRole('heading', { name: 'Widgets' }).waitFor();
	return opened;
}

const hostParent = (page: Page) =>
	page.getByTestId('toast-host').evaluate((host) => host.parentElement?.tagName.toLowerCase() ?? null);

function paste(page: Page, name: string) {
	return page.evaluate((fileName) => {
		const data = new DataTransfer();
		data.items.add(new File(['png'], fileName, { type: 'image/png' }));
		document.body.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
	}, name);
}

describe('toasts', () => {
	it('raised while a modal dialog is open, shows inside it, stays clickable, and returns to the page', async () => {
		const { page, errors, context } = await openGallery();
		expect(await hostParent(page)).toBe('body');
		await page.getByRole('button', { name: 'Open dialog' }).click();
		await page.getByRole('button', { name: 'Raise toast in dialog' }).click();
		const toast = page.getByRole('alert').filter({ hasText: 'Something happened' });
		await toast.waitFor();
		expect(await hostParent(page)).toBe('dialog');
		await page.screenshot({ path: '/tmp/qm-toast-in-dialog.png' });

		await toast.getByRole('button', { name: 'Undo' }).click();
		await toast.waitFor({ state: 'detached' });
		await page.getByRole('button', { name: 'Close dialog' }).click();
		await expect.poll(() => hostParent(page)).toBe('body');
		expect(await page.getByTestId('toast-actions').textContent()).toBe('Toast actions run: 1');

		// Back on the page a toast is still shown and dismissable.
		await page.getByRole('button', { name: 'Raise toast', exact: true }).click();
		await page.getByRole('button', { name: 'Dismiss' }).click();
		await page.getByRole('alert').waitFor({ state: 'detached' });
		expect(errors).toEqual([]);
		await context.close();
	});

	it('a 10 s toast hovered at 6 s for 20 s goes about 4 s after the pointer leaves', async () => {
		const { page, context } = await openGallery(true);
		await page.getByRole('button', { name: 'Raise 10 s toast' }).click();
		const toast = page.getByRole('alert');
		await toast.waitFor();
		await page.clock.runFor(6_000);
		await toast.hover();
		await page.clock.runFor(20_000);
		expect(await toast.count()).toBe(1);
		await page.mouse.move(5, 5);
		await page.clock.runFor(3_500);
		expect(await toast.count()).toBe(1);
		await page.clock.runFor(1_000);
		expect(await toast.count()).toBe(0);
		await context.close();
	});
});

describe('common widgets', () => {
	it('two unnamed radio groups keep separate selections', async () => {
		const { page, context } = await openGallery();
		await page.getByTestId('radio-a').getByRole('radio', { name: 'Large' }).check();
		expect(await page.getByTestId('sizes').textContent()).toBe('large / small');
		expect(await page.getByTestId('radio-b').getByRole('radio', { name: 'Small' }).isChecked()).toBe(true);
		await page.getByTestId('radio-b').getByRole('radio', { name: 'Large' }).check();
		await page.getByTestId('radio-a').getByRole('radio', { name: 'Small' }).check();
		expect(await page.getByTestId('sizes').textContent()).toBe('small / large');
		await context.close();
	});

	it('a pasted file reaches the visible drop zone, never one in a closed dialog or behind a modal', async () => {
		const { page, context } = await openGallery();
		await paste(page, 'first.png');
		await expect.poll(() => page.getByTestId('received').textContent()).toBe('page:first.png');

		await page.getByRole('button', { name: 'Open dialog' }).click();
		await paste(page, 'second.png');
		await page.getByRole('button', { name: 'Close dialog' }).click();
		await paste(page, 'third.png');
		await expect
			.poll(() => page.getByTestId('received').textContent())
			.toBe('page:first.png, page:third.png');
		await context.close();
	});

	it('a confirm dialog confirms, and a popover closes on an outside press', async () => {
		const { page, context } = await openGallery();
		await page.getByRole('button', { name: 'Delete' }).click();
		await page.getByRole('button', { name: 'Cancel' }).click();
		expect(await page.getByTestId('confirmed').textContent()).toBe('');
		await page.getByRole('button', { name: 'Delete' }).click();
		await page.getByText('This action cannot be undone.').waitFor();
		await page.getByRole('button', { name: 'Confirm' }).click();
		expect(await page.getByTestId('confirmed').textContent()).toBe('confirmed');

		await page.getByRole('button', { name: 'Menu', exact: true }).click();
		const item = page.getByRole('button', { name: 'Close menu' });
		await item.waitFor();
		const menu = await page.getByRole('button', { name: 'Menu', exact: true }).boundingBox();
		const box = await item.boundingBox();
		expect(box!.y).toBeGreaterThan(menu!.y + menu!.height);
		await page.screenshot({ path: '/tmp/qm-popover.png' });
		await page.mouse.click(1200, 700);
		await item.waitFor({ state: 'detached' });
		await context.close();
	});

	it('a caption clicks through to its own control only, and names a radio group without choosing', async () => {
		const { page, context } = await openGallery();
		expect(await page.locator('label label, label input + label').count()).toBe(0);
		await page.getByText('First size', { exact: true }).click();
		await page.getByText('Second size', { exact: true }).click();
		expect(await page.getByTestId('sizes').textContent()).toBe('small / small');
		expect(await page.getByRole('radiogroup', { name: 'First size' }).count()).toBe(1);

		await page.getByText('Name', { exact: true }).click();
		expect(await page.evaluate(() => (document.activeElement as HTMLInputElement).value)).toBe('Hello');
		await page.getByText('Enabled', { exact: true }).click();
		expect(await page.getByRole('checkbox', { name: 'Enabled' }).isChecked()).toBe(true);
		expect(await page.getByRole('spinbutton', { name: 'Count' }).inputValue()).toBe('3');
		expect(await page.getByRole('button', { name: 'Settings' }).getAttribute('id')).toBe('gallery-settings');
		await context.close();
	});

	it('a popover inside a modal dialog is seen and clicked, and Escape closes only the popover', async () => {
		const { page, context } = await openGallery();
		await page.getByRole('button', { name: 'Open dialog' }).click();
		const dialog = page.getByTestId('gallery-dialog');
		const trigger = dialog.getByRole('button', { name: 'Dialog menu' });
		expect(await trigger.getAttribute('aria-expanded')).toBe('false');
		await trigger.click();
		const item = page.getByRole('button', { name: 'Pick in dialog' });
		await item.waitFor();
		expect(await trigger.getAttribute('aria-expanded')).toBe('true');
		const controls = await trigger.getAttribute('aria-controls');
		expect(await page.locator(`[id="${controls}"]`).getByText('Pick in dialog').count()).toBe(1);
		// Seen: the element at the item's centre is the item, not the modal above it.
		expect(
			await item.evaluate((node) => {
				const box = node.getBoundingClientRect();
				return node.contains(document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2));
			})
		).toBe(true);
		await page.screenshot({ path: '/tmp/qm-popover-dialog.png' });
		await item.click();
		await expect.poll(() => page.getByTestId('dialog-picks').textContent()).toBe('1');

		await trigger.click();
		await item.waitFor();
		await page.keyboard.press('Escape');
		await item.waitFor({ state: 'detached' });
		expect(await dialog.evaluate((node) => (node as HTMLDialogElement).open)).toBe(true);
		expect(await trigger.evaluate((node) => node === document.activeElement)).toBe(true);
		expect(await trigger.getAttribute('aria-expanded')).toBe('false');
		await context.close();
	});
});
