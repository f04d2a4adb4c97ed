import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { By, Key, type WebDriver } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
	inPage,
	loadPage,
	startHarness,
	waitFor,
	waitForBridge,
	type Harness,
	type HostSession
} from './harness';

let harness: Harness;
let host: HostSession;

const oldFolder = 'qm_0000f00d_host-story';
const newFolder = 'qm_0000f00d_renamed-on-the-host';
const projectDir = (folder: string) => join(harness.appLocalData(), 'projects', folder);
const storyOnDisk = (folder: string) =>
	JSON.parse(readFileSync(join(projectDir(folder), 'story.json'), 'utf8'));

beforeAll(async () => {
	harness = await startHarness();
	host = await harness.start();
	await waitForBridge(host.driver);
});

afterAll(async () => {
	await host?.quit();
	await harness?.close();
});

/** Types into a field and leaves it, which commits the entry. */
async function commit(driver: WebDriver, placeholder: string, text: string) {
	const field = await driver.findElement(By.css(`[placeholder="${placeholder}"]`));
	await inPage(driver, `args[0].select();`, field);
	await field.sendKeys(Key.BACK_SPACE, text, Key.TAB);
}

describe('the project settings page on the real host', () => {
	it('renames the folder after the story, reloads there, and the old folder never comes back', async () => {
		const driver = host.driver;
		mkdirSync(projectDir(oldFolder), { recursive: true });
		writeFileSync(
			join(projectDir(oldFolder), 'story.json'),
			JSON.stringify({
				storyName: 'Host Story',
				storyDescription: '',
				metadata: { storyId: '0000f00d', schemaVersion: 3 },
				maps: [{ id: 'map-one', name: 'One', width: 10, height: 10, terrainLayers: [], initialActions: [] }],
				player: { startingMap: 'map-one' }
			})
		);
		await loadPage(driver, `qm://localhost/editor/${oldFolder}/settings`);
		await waitFor(
			'the settings page',
			async () => (await driver.findElements(By.css('[data-testid="project-settings-page"]')))[0],
			30_000
		);

		// Two edits, the second waiting in the autosave's quiet window, then the new name.
		await commit(driver, 'Tell players what this story is about.', 'First');
		await commit(driver, 'Tell players what this story is about.', 'Written just before');
		await commit(driver, 'Give your story a name', 'Renamed on the host');

		await waitFor(
			'the settings page of the new folder',
			async () => {
				if ((await driver.getCurrentUrl()) !== `qm://localhost/editor/${newFolder}/settings`)
					return undefined;
				const shown = await driver.findElements(By.css('[data-testid="project-folder"]'));
				return shown[0] && (await shown[0].getAttribute('value')) === newFolder ? true : undefined;
			},
			30_000
		);
		expect(
			await driver.findElement(By.css('[placeholder="Give your story a name"]')).getAttribute('value')
		).toBe('Renamed on the host');
		await new Promise((done) => setTimeout(done, 3000));
		expect(existsSync(projectDir(oldFolder))).toBe(false);
		expect(storyOnDisk(newFolder)).toMatchObject({
			storyName: 'Renamed on the host',
			storyDescription: 'Written just before'
		});
		const shots = process.env.QM_SCREENSHOTS;
		if (shots)
			writeFileSync(join(shots, 'host-settings.png'), Buffer.from(await driver.takeScreenshot(), 'base64'));
	});
});
