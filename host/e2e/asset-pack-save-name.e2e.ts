/**
 * "Save pack" on the real host, answered as a user would who types a name without the extension:
 * the file written ends in ".qmpack" (outside the home folder too), and the program reads it back.
 * When a file of the completed name exists, the user is asked before it is replaced.
 */
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { By, Key, type WebElement } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { parseAssetPack } from '../../frontend/asset-packs/pack-reader';
import {
	inPage,
	loadPage,
	startHarness,
	waitFor,
	waitForBridge,
	type Harness,
	type HostSession
} from './harness';
import { answerSaveDialog, cancelDialog, findWindow } from './native-dialogs';

let harness: Harness;
let host: HostSession;

const toasts = () =>
	inPage<string[]>(
		host.driver,
		`return [...document.querySelectorAll('[data-testid="toast-host"] [role="alert"] p')].map((p) => p.textContent.trim());`
	);
const element = (xpath: string): Promise<WebElement> =>
	waitFor(xpath, async () => (await host.driver.findElements(By.xpath(xpath)))[0], 30_000);
const button = (text: string, within = '') => element(`${within}//button[normalize-space()='${text}']`);

beforeAll(async () => {
	harness = await startHarness();
	host = await harness.start();
	await waitForBridge(host.driver);
});
afterAll(async () => {
	await host?.quit();
	await harness?.close();
});

describe('saving a pack under a name typed without its extension', () => {
	it('writes "<name>.qmpack", which the program reads back', async () => {
		await loadPage(host.driver, 'qm://localhost/');
		await (await element("//a[contains(., 'Make an asset pack')]")).click();
		const name = await element(`//*[@id = //label[normalize-space()='Pack name']/@for]`);
		await inPage(host.driver, `args[0].select();`, name);
		await name.sendKeys(Key.BACK_SPACE, 'Forest', Key.TAB);

		await (await button('Save pack')).click();
		await (await button('Save pack', "//dialog[@aria-label='Save asset pack']")).click();
		// Outside the home folder: the answer is the one file the page may write there.
		const outside = join(harness.folders.root, 'saved');
		mkdirSync(outside);
		await answerSaveDialog(harness, 'Save asset pack', join(outside, 'forest'));
		await waitFor('"Pack exported."', async () =>
			(await toasts()).includes('Pack exported.') ? true : undefined
		);
		expect(readdirSync(outside)).toEqual(['forest.qmpack']);
		const pack = await parseAssetPack(
			new File([readFileSync(join(outside, 'forest.qmpack'))], 'forest.qmpack')
		);
		expect(pack.manifest.name).toBe('Forest');
	});
});

describe('a name typed without its extension, naming a pack that exists', () => {
	it('asks before replacing it, and a cancelled question leaves the file as it was', async () => {
		const folder = join(harness.folders.root, 'existing');
		mkdirSync(folder);
		const existing = join(folder, 'forest.qmpack');
		writeFileSync(existing, 'the pack saved before');
		await loadPage(host.driver, 'qm://localhost/');
		await (await element("//a[contains(., 'Make an asset pack')]")).click();
		const name = await element(`//*[@id = //label[normalize-space()='Pack name']/@for]`);
		await inPage(host.driver, `args[0].select();`, name);
		await name.sendKeys(Key.BACK_SPACE, 'Forest', Key.TAB);

		await (await button('Save pack')).click();
		await (await button('Save pack', "//dialog[@aria-label='Save asset pack']")).click();
		await answerSaveDialog(harness, 'Save asset pack', join(folder, 'forest'));
		// The toolkit's question about replacing a file, in its own words; answered "Cancel".
		await cancelDialog(harness, 'Replace File');
		expect(await findWindow(harness, 'Replace File')).toBeUndefined();
		// The page has heard the answer once its "Save pack" is offered again.
		await element("//header//button[normalize-space()='Save pack' and not(@disabled)]");
		expect(await toasts()).not.toContain('Pack exported.');
		expect(readdirSync(folder)).toEqual(['forest.qmpack']);
		expect(readFileSync(existing, 'utf8')).toBe('the pack saved before');
	});
});
