import { it } from 'vitest';
import { startSession } from './browser';
import { projectsFolderPages } from './projects-folder';

it('explore', async () => {
	const session = await startSession();
	const pages = projectsFolderPages(session);
	const { page } = await pages.newPage();
	await page.evaluate(() => localStorage.setItem('isLightTheme', 'false'));
	await page.goto(session.baseUrl + '/editor');
	await page.getByTestId('project-card').first().waitFor();
	await page.screenshot({ path: '/tmp/i53/hub-dark.png' });
	await page.locator('[data-folder="qm_dfh7wren_dead-friend"]').click();
	await page.waitForURL(/maps\/map-wake/);
	await page.locator('#game canvas').waitFor();
	await page.waitForTimeout(2000);
	await page.mouse.wheel(0, -3000);
	await page.waitForTimeout(500);
	await page.screenshot({ path: '/tmp/i53/editor-dark.png' });
	await page.getByRole('button', { name: 'Draw tile' }).click();
	await page.waitForTimeout(500);
	await page.screenshot({ path: '/tmp/i53/editor-dark-draw.png' });
	await pages.close();
	await session.close();
}, 120000);
