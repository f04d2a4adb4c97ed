import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { findStoryStoreSource, renameStorySource } from '../../frontend/e2e/app-stores';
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

const exampleFolder = 'qm_dfh7wren_dead-friend';
const projectFile = (name: string) => join(harness.appLocalData(), 'projects', exampleFolder, name);
const storyOnDisk = () => JSON.parse(readFileSync(projectFile('story.json'), 'utf8'));

beforeAll(async () => {
	harness = await startHarness();
	host = await harness.start();
	await waitForBridge(host.driver);
});

afterAll(async () => {
	await host?.quit();
	await harness?.close();
});

describe('the project workspace on the real host', () => {
	it('opens the example project migrated, autosaves edits and saves the last one when the window closes', async () => {
		const driver = host.driver;
		await loadPage(driver, 'qm://localhost/editor');
		const card = await waitFor(
			'the example project card',
			async () => (await driver.findElements(By.css(`[data-folder="${exampleFolder}"]`)))[0],
			30_000
		);
		const seeded = readFileSync(projectFile('story.json'), 'utf8');
		expect(JSON.parse(seeded).metadata.schemaVersion).toBeUndefined();
		await card.click();

		await waitFor(
			'the workspace',
			async () => (await driver.findElements(By.css('[data-loaded="true"]')))[0],
			30_000
		);
		// Once loaded, the workspace replaces the project root with the map it opens.
		const mapRoute = new RegExp(`^qm://localhost/editor/${exampleFolder}/maps/[^/]+$`);
		await waitFor('the map route', async () =>
			mapRoute.test(await driver.getCurrentUrl()) ? true : undefined
		);
		expect(await driver.getCurrentUrl()).toMatch(mapRoute);
		// Migrated before the editor showed: the old file sits beside it as the schema 0 backup.
		expect(readFileSync(projectFile('story.backup-schema-v0.json'), 'utf8')).toBe(seeded);
		expect(storyOnDisk().metadata).toMatchObject({
			storyId: 'dfh7wren',
			schemaVersion: 3,
			qmMakerVersion: '0.25.0'
		});
		const shots = process.env.QM_SCREENSHOTS;
		if (shots) {
			await new Promise((done) => setTimeout(done, 1000));
			writeFileSync(join(shots, 'host-workspace.png'), Buffer.from(await driver.takeScreenshot(), 'base64'));
		}

		const name = storyOnDisk().storyName as string;
		expect(await inPage<boolean>(driver, `return (${findStoryStoreSource})(args[0]);`, name)).toBe(true);
		const rename = (to: string) => inPage<void>(driver, `(${renameStorySource})(args[0]);`, to);

		await rename('Edited on the host');
		await waitFor('the edit on disk', async () =>
			storyOnDisk().storyName === 'Edited on the host' ? true : undefined
		);

		// Two edits, the second inside the quiet window after the first, then the window closes.
		await new Promise((done) => setTimeout(done, 1100));
		await rename('First of two');
		await rename('Last before closing');
		await driver.close().catch(() => undefined);
		await waitFor('the host to end', async () => host.exitCode(), 15_000);
		expect(host.exitCode()).toBe(0);
		expect(storyOnDisk().storyName).toBe('Last before closing');
		expect(existsSync(projectFile('story.backup-schema-v3.json'))).toBe(false);
	});
});
