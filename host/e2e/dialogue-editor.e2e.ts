import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { By, Key } from 'selenium-webdriver';
import { build } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { inPage, startHarness, waitFor, waitForBridge, type Harness, type HostSession } from './harness';

let harness: Harness;
let host: HostSession;
let bundle: string;

/** The editor and its story as one classic script with its styles, run inside the editor's page. */
async function buildEditorBundle(): Promise<string> {
	const frontend = resolve('frontend');
	const outDir = mkdtempSync(join(tmpdir(), 'qm-host-dialogue-'));
	try {
		await build({
			configFile: false,
			logLevel: 'warn',
			plugins: [svelte({ configFile: false, compilerOptions: { css: 'injected' } })],
			resolve: {
				alias: {
					$model: join(frontend, 'model'),
					$runtime: join(frontend, 'runtime'),
					$shell: join(frontend, 'shell'),
					$storage: join(frontend, 'storage'),
					'$event-editor': join(frontend, 'event-editor'),
					'$map-editor': join(frontend, 'map-editor')
				},
				conditions: ['browser']
			},
			define: { 'process.env.NODE_ENV': '"production"' },
			build: {
				outDir,
				emptyOutDir: true,
				minify: false,
				lib: {
					entry: resolve('host/e2e/pages/dialogue-editor.ts'),
					formats: ['iife'],
					name: 'qmDialogueEditorPage',
					fileName: () => 'dialogue-editor.js'
				}
			}
		});
		return readFileSync(join(outDir, 'dialogue-editor.js'), 'utf8');
	} finally {
		rmSync(outDir, { recursive: true, force: true });
	}
}

beforeAll(async () => {
	[harness, bundle] = await Promise.all([startHarness(), buildEditorBundle()]);
	host = await harness.start();
	await waitForBridge(host.driver);
});

afterAll(async () => {
	await host?.quit();
	await harness?.close();
});

const value = () => inPage<string>(host.driver, 'return window.qmDialogueEditor.value;');
const untilValue = (expected: string) =>
	waitFor(`the script ${JSON.stringify(expected)}`, async () =>
		(await value()) === expected ? true : undefined
	);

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
