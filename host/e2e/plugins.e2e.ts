/**
 * A project's plug-in on the real host: once the user trusts it, its module is imported from an
 * object URL under the program's content security policy and its action is listed.
 */
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { afterAll, beforeAll, expect, it } from 'vitest';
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

beforeAll(async () => {
	harness = await startHarness();
	host = await harness.start();
	await waitForBridge(host.driver);
});

afterAll(async () => {
	await host?.quit();
	await harness?.close();
});

const folder = 'qm_0000cafe_plugin-host';

const greeter = `
export default {
	name: 'Host Greeter',
	version: '3.1',
	actions: [
		{
			name: 'Wave Hello',
			description: 'Waves at the player.',
			parameterDefs: { times: { type: 'number', label: 'Times', defaultValue: 2 } },
			execute(params, context) { context.endAction(); }
		}
	]
};`;

it('loads a trusted plug-in module and lists its action', async () => {
	const project = join(harness.appLocalData(), 'projects', folder);
	mkdirSync(join(project, 'plugins'), { recursive: true });
	writeFileSync(
		join(project, 'story.json'),
		JSON.stringify({
			storyName: 'Plugin Host Story',
			metadata: { storyId: '0000cafe' },
			maps: [{ id: 'map-one', name: 'One', width: 8, height: 8, terrainLayers: [], initialActions: [] }],
			player: { startingMap: 'map-one' }
		})
	);
	writeFileSync(join(project, 'plugins', 'greeter.qm-maker.js'), greeter);

	const driver = host.driver;
	await loadPage(driver, `qm://localhost/editor/${folder}/plugins`);
	const trust = await waitFor(
		'the trust prompt',
		async () =>
			(await driver.findElements(By.xpath("//dialog[@open]//button[normalize-space()='Trust and load']")))[0],
		30_000
	);
	const prompt = await driver.findElement(By.css('dialog[open]'));
	expect(await prompt.getText()).toContain('greeter.qm-maker.js');
	await trust.click();

	const card = await waitFor(
		'the plug-in action on the plug-in page',
		async () => (await driver.findElements(By.css('[data-testid="plugin-action-card"]')))[0],
		30_000
	);
	expect(await card.getText()).toContain('Wave Hello');
	expect(await card.getText()).toContain('Waves at the player.');
	const details = await driver.findElement(By.css('[data-testid="plugin-details"]'));
	expect(await details.getText()).toContain('Host Greeter');
	expect(await details.getText()).toContain('v3.1');
	const shots = process.env.QM_SCREENSHOTS;
	if (shots)
		writeFileSync(join(shots, 'host-plugin.png'), Buffer.from(await driver.takeScreenshot(), 'base64'));
	const row = await driver.findElement(By.css('[data-testid="plugin-row"]'));
	expect(await row.getAttribute('textContent')).toContain('Host Greeter');

	// The policy is in force: object URLs are admitted as module sources, data addresses are not.
	const tryImport = (address: string) =>
		inPage<string>(
			host.driver,
			`try { await import(args[0]); return 'loaded'; } catch { return 'refused'; }`,
			address
		);
	const blobAddress = await inPage<string>(
		host.driver,
		`return URL.createObjectURL(new Blob(['export default 1;'], { type: 'application/javascript' }));`
	);
	expect(await tryImport(blobAddress)).toBe('loaded');
	expect(await tryImport('data:application/javascript,export%20default%201%3B')).toBe('refused');
});
