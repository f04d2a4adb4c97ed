import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { By } from 'selenium-webdriver';
import { build } from 'vite';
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
let storageBundle: string;
let saveSlotsBundle: string;

const page = <T>(body: string, ...args: unknown[]) => inPage<T>(host.driver, body, ...args);
const projects = () => join(harness.appLocalData(), 'projects');

/**
 * The storage modules as one classic script, the same page as the browser end-to-end tests use;
 * it runs inside the editor's page on the real host, so it talks to the real page bridge.
 */
async function buildStorageBundle(
	entry = join(resolve('frontend'), 'e2e', 'storage-page', 'entry.ts'),
	name = 'qmStoragePage'
): Promise<string> {
	const frontend = resolve('frontend');
	const outDir = mkdtempSync(join(tmpdir(), 'qm-host-storage-'));
	try {
		await build({
			configFile: false,
			logLevel: 'warn',
			resolve: {
				alias: {
					$model: join(frontend, 'model'),
					$runtime: join(frontend, 'runtime'),
					$shell: join(frontend, 'shell'),
					$storage: join(frontend, 'storage')
				}
			},
			build: {
				outDir,
				emptyOutDir: true,
				minify: false,
				lib: {
					entry,
					formats: ['iife'],
					name,
					fileName: () => 'storage.js'
				}
			}
		});
		return readFileSync(join(outDir, 'storage.js'), 'utf8');
	} finally {
		rmSync(outDir, { recursive: true, force: true });
	}
}

beforeAll(async () => {
	[harness, storageBundle, saveSlotsBundle] = await Promise.all([
		startHarness(),
		buildStorageBundle(),
		buildStorageBundle(resolve('host/e2e/pages/save-slots.ts'), 'qmSaveSlotsPage')
	]);
	host = await harness.start();
	await waitForBridge(host.driver);
});

afterAll(async () => {
	await host?.quit();
	await harness?.close();
});

describe('the hub on the real host', () => {
	it('shows the example project seeded into the XDG data folder', async () => {
		await loadPage(host.driver, 'qm://localhost/editor');
		const card = await waitFor(
			'the example project card',
			async () => (await host.driver.findElements(By.css('[data-testid="project-card"]')))[0],
			30_000
		);
		await waitFor('its badge', async () =>
			(await card.getText()).includes('Example project') ? true : undefined
		);
		expect(await card.getAttribute('data-folder')).toBe('qm_dfh7wren_dead-friend');
		expect(await host.driver.executeScript('return arguments[0].innerText;', card)).toMatch(
			/Dead Friend\s*Example project/
		);
		const shots = process.env.QM_SCREENSHOTS;
		if (shots) {
			// The X server's own picture of the window, once the page has painted.
			await new Promise((done) => setTimeout(done, 1000));
			spawnSync('import', ['-window', 'root', join(shots, 'host-hub.png')], { env: harness.env });
		}
		const folder = join(projects(), 'qm_dfh7wren_dead-friend');
		const story = JSON.parse(readFileSync(join(folder, 'story.json'), 'utf8'));
		expect(story.metadata.storyId).toBe('dfh7wren');
		// The seed keeps the archive's old schema, so the first opening migrates it.
		expect(story.metadata.schemaVersion).toBeUndefined();
		expect(readdirSync(join(folder, 'assets')).length).toBeGreaterThan(0);
	});
});

describe('project storage through the desktop back-end and the real bridge', () => {
	it('writes a project and reads it back from the XDG data folder', async () => {
		await host.driver.executeScript(storageBundle);
		const folder = 'qm_0a1b2c3d_host-e2e';
		const result = await page<Record<string, unknown>>(
			`const [folder] = args;
			const storage = window.qmStorage;
			const bytes = Uint8Array.from({ length: 70000 }, (_, i) => (i * 31) % 256);
			await storage.writeStoryData(folder, { storyName: 'Host e2e', metadata: { storyId: '0a1b2c3d' } });
			await storage.writeAsset(folder, 'img-1 100%.png', bytes);
			const url = await storage.getAssetUrl(folder, 'img-1 100%.png');
			const viaUrl = new Uint8Array(await (await fetch(url)).arrayBuffer());
			const back = await storage.readAssetBinary(folder, 'img-1 100%.png');
			return {
				runtime: window.qmCapabilities.runtime,
				story: await storage.readStoryData(folder),
				listed: (await storage.listProjectDirectories()).map((entry) => entry.folderName).sort(),
				assets: await storage.listAssets(folder),
				sameBytes: back.length === bytes.length && back.every((b, i) => b === bytes[i]),
				sameViaUrl: viaUrl.length === bytes.length && viaUrl.every((b, i) => b === bytes[i])
			};`,
			folder
		);
		expect(result).toMatchObject({
			runtime: 'native',
			story: { storyName: 'Host e2e', metadata: { storyId: '0a1b2c3d' } },
			assets: ['img-1 100%.png'],
			sameBytes: true,
			sameViaUrl: true
		});
		expect(result.listed).toContain(folder);

		const onDisk = join(projects(), folder);
		const text = readFileSync(join(onDisk, 'story.json'), 'utf8');
		// Two-space JSON, stamped by the facade, and no temporary file left beside it.
		expect(text).toMatch(/^\{\n {2}"storyName": "Host e2e"/);
		expect(JSON.parse(text)).toEqual(result.story);
		expect(readFileSync(join(onDisk, 'assets', 'img-1 100%.png')).length).toBe(70000);
		expect(readdirSync(onDisk).filter((name) => name.includes('.qm-tmp-'))).toEqual([]);
		expect(existsSync(join(harness.folders.home, '.local'))).toBe(false);
	});
});

describe('save slots in the project folder through the real bridge', () => {
	it('writes a slot as compact JSON in saves/, lists and deletes it, and refuses a path-like slot id', async () => {
		await host.driver.executeScript(saveSlotsBundle);
		const folder = 'qm_5a7e5107_saves';
		const record = {
			version: 2,
			storyId: '5a7e5107',
			timestamp: 1_700_000_000_000,
			slotId: 'slot-2',
			label: 'Before the cave',
			activeMapId: 'm1',
			playerPosition: { x: 40.5, y: 72.25 },
			variables: [{ id: 'gold', value: 5 }],
			activeBgMusicId: null,
			mapSnapshots: {}
		};
		const result = await page<Record<string, unknown>>(
			`const [folder, record] = args;
			window.qmActiveProjectFolder.set(folder);
			const slots = window.qmSaveSlots;
			await slots.save('slot-2', record);
			await slots.save('slot-3', { ...record, slotId: 'slot-3' });
			const refused = await slots.save('../../story', record).then(() => 'written', (e) => String(e));
			const listed = (await slots.listSlots()).map((s) => s.slotId).sort();
			const loaded = await slots.load('slot-2');
			await slots.delete('slot-3');
			return { refused, listed, loaded };`,
			folder,
			record
		);
		expect(result).toEqual({
			refused: expect.stringContaining('Invalid save slot name'),
			listed: ['slot-2', 'slot-3'],
			loaded: record
		});
		const saves = join(projects(), folder, 'saves');
		expect(readdirSync(saves)).toEqual(['slot-slot-2.json']);
		expect(readFileSync(join(saves, 'slot-slot-2.json'), 'utf8')).toBe(JSON.stringify(record));
		expect(existsSync(join(projects(), folder, 'story.json'))).toBe(false);
	});
});
