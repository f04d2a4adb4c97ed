/**
 * Asset packs opened from the desktop, on the real host: the program started with two packs' paths
 * (and a text file) and then launched again with a third while it runs. On the hub each pack gets
 * the "Open a project" toast; opening a project offers the packs one at a time in the import
 * dialog, in the order they were given, the next once the dialog is closed; "Add all" writes a
 * pack's assets into the project's `story.json` and `assets/`.
 */
import { spawn } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { By, Origin, type WebElement } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { pngFrom } from '../../scripts/lib/pixels.mjs';
import { exportAssetPack } from '../../frontend/asset-packs/pack-writer';
import {
	hostBinary,
	inPage,
	startHarness,
	waitFor,
	waitForBridge,
	type Harness,
	type HostSession
} from './harness';

let harness: Harness;
let host: HostSession;
let packs: string;

const exampleFolder = 'qm_dfh7wren_dead-friend';
const shots = process.env.QM_SCREENSHOTS;
const openAProject = 'Open a project to view and add asset pack assets.';
const rockPng = pngFrom(4, 4, () => [120, 120, 130, 255]);
const grassPng = pngFrom(32, 16, (x: number) => [40, 160 + (x % 16), 60, 255]);
const lampPng = pngFrom(6, 8, () => [250, 210, 80, 255]);

const projectFile = (...parts: string[]) => join(harness.appLocalData(), 'projects', exampleFolder, ...parts);
const storyOnDisk = () => JSON.parse(readFileSync(projectFile('story.json'), 'utf8'));
const page = <T>(body: string, ...args: unknown[]) => inPage<T>(host.driver, body, ...args);

async function writePack(
	name: string,
	packName: string,
	assets: Record<string, unknown[]>,
	files: Record<string, Uint8Array>
) {
	const { blob } = await exportAssetPack(
		{ meta: { name: packName, author: 'Ann' }, assets },
		{ readFile: async (key) => files[key] ?? null }
	);
	const path = join(packs, name);
	writeFileSync(path, new Uint8Array(await blob.arrayBuffer()));
	return path;
}

/** A second launch of the program, outside the driver: its exit code. */
function launchAgain(args: string[]): Promise<number | null> {
	const child = spawn(hostBinary, args, { env: harness.env, stdio: 'ignore' });
	const stop = setTimeout(() => child.kill('SIGKILL'), 10_000);
	return new Promise((done) =>
		child.once('exit', (code) => {
			clearTimeout(stop);
			done(code);
		})
	);
}

const toasts = () =>
	page<string[]>(
		`return [...document.querySelectorAll('[data-testid="toast-host"] [role="alert"] p')].map((p) => p.textContent.trim());`
	);

/** The shown import dialog's pack title, or null. */
const importTitle = () =>
	page<string | null>(
		`const dialog = document.querySelector('dialog[data-testid="import-asset-pack-dialog"][open]');
		return dialog?.querySelector('[data-testid="pack-title"]')?.textContent.trim() ?? null;`
	);

async function buttonIn(dialogSelector: string, text: string): Promise<WebElement> {
	return waitFor(`the button "${text}"`, async () => {
		const found = await host.driver.findElements(
			By.xpath(`//dialog[${dialogSelector}][@open]//button[normalize-space()='${text}']`)
		);
		return found[0];
	});
}
const importDialog = `@data-testid='import-asset-pack-dialog'`;

async function addAll(count: number) {
	await (await buttonIn(importDialog, `Add all (${count})`)).click();
	await (await buttonIn(`@aria-label='Add all assets'`, 'Add all')).click();
	await waitFor('the import toast', async () =>
		(await toasts()).includes(`Imported ${count} assets.`) ? true : undefined
	);
}

/** Closes the import dialog with a click on its backdrop, left of the box (the "Close" button may sit under the stack of toasts). */
async function closeImportDialog() {
	// Only once the import dialog is the one open dialog (the "Add all" confirmation closed): a
	// click while another is on top would land on that one's backdrop instead.
	await waitFor('the import dialog alone', async () =>
		(
			await page<string[]>(
				`return [...document.querySelectorAll('dialog[open]')].map((dialog) => dialog.dataset.testid ?? '');`
			)
		).join() === 'import-asset-pack-dialog'
			? true
			: undefined
	);
	// The next pack may open at once: callers wait for what shows next.
	await host.driver.actions().move({ x: 40, y: 400, origin: Origin.VIEWPORT }).click().perform();
}

async function shot(name: string) {
	if (!shots) return;
	writeFileSync(join(shots, name), Buffer.from(await host.driver.takeScreenshot(), 'base64'));
}

beforeAll(async () => {
	harness = await startHarness();
	// Inside the home folder: the shell reads only what its grant's scopes allow.
	packs = join(harness.folders.home, 'Downloads');
	mkdirSync(packs, { recursive: true });
	await writePack(
		'Meadow.QMPACK',
		'Meadow Pack',
		{
			images: [{ id: 'image-rock', name: 'Rock', url: 'rock.png' }],
			tilesets: [{ id: 'tileset-grass', name: 'Grass', src: 'grass.png', tileSize: 16 }]
		},
		{ 'rock.png': rockPng, 'grass.png': grassPng }
	);
	await writePack(
		'cave.qmpack',
		'Cave Pack',
		{ images: [{ id: 'image-lamp', name: 'Lamp', url: 'lamp.png' }] },
		{
			'lamp.png': lampPng
		}
	);
	await writePack(
		'swamp.qmpack',
		'Swamp Pack',
		{ images: [{ id: 'image-reed', name: 'Reed', url: 'reed.png' }] },
		{
			'reed.png': rockPng
		}
	);
	writeFileSync(join(packs, 'notes.txt'), 'not a pack');
	host = await harness.start([
		`  ${join(packs, 'Meadow.QMPACK')}  `,
		join(packs, 'notes.txt'),
		join(packs, 'cave.qmpack')
	]);
	await waitForBridge(host.driver);
});

afterAll(async () => {
	await host?.quit();
	await harness?.close();
});

describe('asset packs opened from the desktop', () => {
	it('takes the start-up packs and a second launch\'s pack while the hub shows, each with the "Open a project" toast', async () => {
		await waitFor("the start-up packs' toasts", async () =>
			(await toasts()).filter((text) => text === openAProject).length === 2 ? true : undefined
		);
		// The editor took the host's start-up paths: nothing is left for a later call.
		expect(await page('return await window.__QM_SHELL__.invoke("take_pending_qmpack_paths");')).toEqual([]);

		expect(await launchAgain([join(packs, 'swamp.qmpack'), join(packs, 'notes.txt')])).toBe(0);
		await waitFor("the second launch's toast", async () =>
			(await toasts()).filter((text) => text === openAProject).length === 3 ? true : undefined
		);
		await shot('host-packs-hub-toasts.png');
	});

	it('offers the first pack when a project opens, and "Add all" writes it into story.json and assets/', async () => {
		const driver = host.driver;
		const card = await waitFor(
			'the example project card',
			async () => (await driver.findElements(By.css(`[data-folder="${exampleFolder}"]`)))[0],
			30_000
		);
		await card.click();
		await waitFor(
			'the Meadow pack in the import dialog',
			async () => ((await importTitle()) === 'Meadow Pack' ? true : undefined),
			30_000
		);
		await shot('host-packs-import-dialog.png');
		await addAll(2);

		await waitFor('the records on disk', async () => {
			const story = storyOnDisk();
			return story.images?.some((image: { id: string }) => image.id === 'image-rock') &&
				story.terrainTilesets?.some((tileset: { id: string }) => tileset.id === 'tileset-grass')
				? story
				: undefined;
		});
		const story = storyOnDisk();
		const rock = story.images.find((image: { id: string }) => image.id === 'image-rock');
		const grass = story.terrainTilesets.find((tileset: { id: string }) => tileset.id === 'tileset-grass');
		expect(rock).toMatchObject({
			name: 'Rock',
			url: expect.stringMatching(/^image-[A-Za-z0-9]+-.*rock\.png$/)
		});
		expect(grass).toMatchObject({
			name: 'Grass',
			tileSize: 16,
			src: expect.stringMatching(/^tileset-[A-Za-z0-9]+-.*grass\.png$/)
		});
		expect(readFileSync(projectFile('assets', rock.url))).toEqual(Buffer.from(rockPng));
		expect(readFileSync(projectFile('assets', grass.src))).toEqual(Buffer.from(grassPng));
	});

	it('offers the next packs in the order given, each once the dialog before is closed', async () => {
		await closeImportDialog();
		await waitFor('the Cave pack in the import dialog', async () =>
			(await importTitle()) === 'Cave Pack' ? true : undefined
		);
		await addAll(1);
		await waitFor('the lamp on disk', async () =>
			storyOnDisk().images?.some((image: { id: string }) => image.id === 'image-lamp') ? true : undefined
		);
		const lamp = storyOnDisk().images.find((image: { id: string }) => image.id === 'image-lamp');
		expect(readdirSync(projectFile('assets'))).toContain(lamp.url);
		expect(readFileSync(projectFile('assets', lamp.url))).toEqual(Buffer.from(lampPng));
		await shot('host-packs-added.png');

		await closeImportDialog();
		await waitFor('the Swamp pack in the import dialog', async () =>
			(await importTitle()) === 'Swamp Pack' ? true : undefined
		);

		// Once no pack is waiting nothing more opens: this build names no starter list, so a new
		// project is not offered one.
		await closeImportDialog();
		await waitFor('the import dialog to close', async () =>
			(await page<boolean>(
				`return !document.querySelector('dialog[data-testid="import-asset-pack-dialog"][open]');`
			))
				? true
				: undefined
		);
		expect(await page<number>(`return document.querySelectorAll('dialog[open]').length;`)).toBe(0);
		await shot('host-packs-done.png');
	});
});
