/**
 * The asset pack maker in Chromium on the real origin-private file system: the first visit writes
 * an empty pack; a name typed just before leaving the maker is on disk and shown on the next visit.
 */
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startSession, type E2eSession } from './browser';

let session: E2eSession;
beforeAll(async () => {
	session = await startSession();
}, 120_000);
afterAll(async () => {
	await session?.close();
});

/** The workspace's pack.json as the page's origin-private file system holds it, or null. */
function readWorkspaceManifest(page: Page): Promise<unknown> {
	return page.evaluate(async () => {
		try {
			const root = await navigator.storage.getDirectory();
			const folder = await root.getDirectoryHandle('qm-asset-pack-maker');
			const file = await (await folder.getFileHandle('pack.json')).getFile();
			return JSON.parse(await file.text()) as unknown;
		} catch {
			return null;
		}
	});
}

describe('the asset pack maker', () => {
	it('starts an empty pack, and keeps a change made right before leaving', async () => {
		const { context, page, errors } = await session.newPage();
		try {
			await page.goto(`${session.baseUrl}/`);
			await page.getByRole('link', { name: 'Make an asset pack' }).click();
			await page.waitForURL('**/asset-pack-maker/asset-pack-settings');
			await page.getByRole('heading', { name: 'Asset pack' }).waitFor();
			expect(await readWorkspaceManifest(page)).toEqual({
				formatVersion: 2,
				name: '',
				assets: {
					images: [],
					animations: [],
					audio: [],
					tilesets: [],
					autotiles: [],
					mapObjects: [],
					npcs: []
				}
			});
			for (const label of ['Tilesets', 'Autotiles', 'Map objects', 'NPCs', 'Images', 'Animations', 'Audio']) {
				await page.getByRole('navigation').getByRole('button', { name: label, exact: true }).waitFor();
			}

			await page.getByLabel('Pack name').fill('My Cool Pack!');
			await page.getByLabel('Pack name').press('Tab');
			// Leave at once, inside the app (the maker's pages go, the page stays).
			await page.evaluate(() => {
				const link = Object.assign(document.createElement('a'), { href: '/editor', textContent: 'away' });
				document.body.append(link);
				link.click();
			});
			await page.waitForURL('**/editor');
			await page.waitForFunction(async () => {
				const root = await navigator.storage.getDirectory();
				const folder = await root.getDirectoryHandle('qm-asset-pack-maker');
				const text = await (await (await folder.getFileHandle('pack.json')).getFile()).text();
				return JSON.parse(text).name === 'My Cool Pack!';
			});

			await page.goto(`${session.baseUrl}/asset-pack-maker`);
			await page.waitForURL('**/asset-pack-maker/asset-pack-settings');
			await expect.poll(() => page.getByLabel('Pack name').inputValue()).toBe('My Cool Pack!');
			expect(errors).toEqual([]);
		} finally {
			await context.close();
		}
	});
});
