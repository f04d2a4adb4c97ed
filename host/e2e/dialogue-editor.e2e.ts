import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { buildPageBundle } from './page-bundle';
import {
	inPage,
	startHarness,
	waitFor,
	waitForHub,
	waitForBridge,
	type Harness,
	type HostSession
} from './harness';

let harness: Harness;
let host: HostSession;
let bundle: string;

beforeAll(async () => {
	[harness, bundle] = await Promise.all([
		startHarness(),
		buildPageBundle('host/e2e/pages/dialogue-editor.ts', 'qmDialogueEditorPage')
	]);
	host = await harness.start();
	await waitForBridge(host.driver);
	// The editor is mounted over the hub once the start page's redirect has ended (see `waitForHub`).
	await waitForHub(host.driver);
});

afterAll(async () => {
	await host?.quit();
	await harness?.close();
});

const value = () => inPage<string>(host.driver, 'return window.qmDialogueEditor.value;');
/** Waits for the editor to hold `expected`; a timeout names what it held last. */
async function untilValue(expected: string) {
	let last: string | undefined;
	await waitFor(`the script ${JSON.stringify(expected)}`, async () => {
		last = await value();
		return last === expected ? true : undefined;
	}).catch((error: unknown) => {
		throw new Error(`${String(error)}; it held ${JSON.stringify(last)}`);
	});
}

describe('the dialogue script editor in the desktop web view', () => {
	it('completes a command with Enter, colours the line and undoes typing word by word', async () => {
		const driver = host.driver;
		await driver.executeScript(bundle);
		const editor = await waitFor(
			'the editor',
			async () => (await driver.findElements(By.css('[data-testid="dialogue-script-editor"]')))[0]
		);
		await editor.click();
		await editor.sendKeys('@p');
		await untilValue('@p');
		const labels = async () =>
			(await driver.executeScript(
				`return [...document.querySelectorAll('[data-testid="command-autocomplete"] .completion-label')].map((e) => e.textContent);`
			)) as string[];
		await waitFor('the command list', async () =>
			JSON.stringify(await labels()) === JSON.stringify(['portrait', 'no_page_break']) ? true : undefined
		);
		await editor.sendKeys(Key.ENTER);
		await untilValue('@portrait ');
		await waitFor('the owner list', async () => ((await labels()).includes('bob') ? true : undefined));
		await editor.sendKeys(Key.ESCAPE, Key.ENTER, 'Bob: hi you.');
		await untilValue('@portrait \nBob: hi you.');
		await waitFor('the colours', async () =>
			(await driver.findElements(By.css('[data-testid="dialogue-script-editor"] .text-accent'))).length === 1
				? true
				: undefined
		);
		const shots = process.env.QM_SCREENSHOTS;
		if (shots)
			spawnSync('import', ['-window', 'root', join(shots, 'host-dialogue-editor.png')], { env: harness.env });

		await editor.sendKeys(Key.chord(Key.CONTROL, 'z'));
		await untilValue('@portrait \nBob: hi ');
		await editor.sendKeys(Key.chord(Key.CONTROL, 'z'));
		await untilValue('@portrait \nBob: ');
		await editor.sendKeys(Key.chord(Key.CONTROL, 'y'));
		await untilValue('@portrait \nBob: hi ');
		expect(
			await driver.executeScript(
				`return document.querySelector('[data-testid="dialogue-script-editor"]').innerText;`
			)
		).toBe('@portrait \nBob: hi ');
	});
});
