import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startSession, type E2eSession } from './browser';

let session: E2eSession;
beforeAll(async () => {
	session = await startSession();
});
afterAll(async () => {
	await session?.close();
});

describe('the built front end in Chromium', () => {
	it('renders its first page with the bundled icon font and no errors', async () => {
		const { page, errors, context } = await session.newPage();
		const requests: string[] = [];
		page.on('request', (request) => requests.push(request.url()));
		await page.goto(session.baseUrl + '/');
		await expect.poll(() => page.locator('h1').textContent()).toBe('QM Maker');
		await page.evaluate(() => document.fonts.ready);
		expect(await page.evaluate(() => document.fonts.check('24px "Material Symbols Outlined"'))).toBe(true);
		expect(requests.every((url) => url.startsWith(session.baseUrl))).toBe(true);
		expect(errors).toEqual([]);
		await context.close();
	});
});
