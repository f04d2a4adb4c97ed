/**
 * Packs handed over by a second launch while the editor shows a project that failed to open, on
 * the real host: the pack waits in its queue (nothing is written into the broken project) and is
 * offered once a project has loaded; a file too large to be a pack and a relative path are each
 * refused with one line, the large one without being read.
 */
import { spawn } from 'node:child_process';
import {
	closeSync,
	mkdirSync,
	openSync,
	readdirSync,
	readFileSync,
	writeFileSync,
	ftruncateSync
} from 'node:fs';
import { join } from 'node:path';
import { By, Origin } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { pngFrom } from '../../scripts/lib/pixels.mjs';
import { exportAssetPack } from '../../frontend/asset-packs/pack-writer';
import {
	hostBinary,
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
let packs: string;

const exampleFolder = 'qm_dfh7wren_dead-friend';
const brokenFolder = 'qm_0badf00d_broken';
const brokenStory = '{ "storyName": "Broken", ';
const rockPng = pngFrom(4, 4, () => [120, 120, 130, 255]);
const shots = process.env.QM_SCREENSHOTS;

const projectFile = (folder: string, ...parts: string[]) =>
	join(harness.appLocalData(), 'projects', folder, ...parts);
const page = <T>(body: string, ...args: unknown[]) => inPage<T>(host.driver, body, ...args);

/** A second launch of the program, outside the driver: its exit code. */
function launchAgain(args: string[]): Promise<number | null> {
	const child = spawn(hostBinary, args, { env: harness.env, cwd: packs, stdio: 'ignore' });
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
const openDialogs = () => page<number>(`return document.querySelectorAll('dialog[open]').length;`);
const importTitle = () =>
	page<string | null>(
		`const dialog = document.querySelector('dialog[data-testid="import-asset-pack-dialog"][open]');
		return dialog?.querySelector('[data-testid="pack-title"]')?.textContent.trim() ?? null;`
	);

async function shot(name: string) {
	if (!shots) return;
	// Two frames: what the page holds is painted before the picture is taken.
	await page('await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));');
	writeFileSync(join(shots, name), Buffer.from(await host.driver.takeScreenshot(), 'base64'));
}

async function button(xpath: string) {
	return waitFor(`the button ${xpath}`, async () => (await host.driver.findElements(By.xpath(xpath)))[0]);
}

beforeAll(async () => {
	harness = await startHarness();
	packs = join(harness.folders.home, 'Downloads');
	mkdirSync(packs, { recursive: true });
	const { blob } = await exportAssetPack(
		{
			meta: { name: 'Rocks Pack', author: 'Ann' },
			assets: { images: [{ id: 'image-rock', name: 'Rock', url: 'rock.png' }] }
		},
		{ readFile: async () => rockPng }
	);
	writeFileSync(join(packs, 'rocks.qmpack'), new Uint8Array(await blob.arrayBuffer()));
	// 1.2 GB that take no room: a sparse file.
	const huge = openSync(join(packs, 'huge.qmpack'), 'w');
	ftruncateSync(huge, 1_200_000_000);
	closeSync(huge);
	// A record with a field nested deeper than a story may hold: left out on import.
	let deep: unknown[] = [];
	for (let level = 1; level < 200; level++) deep = [deep];
	const deepPack = await exportAssetPack(
		{
			meta: { name: 'Deep Pack', author: 'Ann' },
			assets: { images: [{ id: 'image-pebble', name: 'Pebble', url: 'pebble.png', extra: deep }] }
		},
		{ readFile: async () => rockPng }
	);
	writeFileSync(join(packs, 'deep.qmpack'), new Uint8Array(await deepPack.blob.arrayBuffer()));
	// Where the second launch runs: a relative path names a real pack there.
	writeFileSync(join(packs, 'here.qmpack'), readFileSync(join(packs, 'rocks.qmpack')));
	host = await harness.start();
	await waitForBridge(host.driver);
});

afterAll(async () => {
	await host?.quit();
	await harness?.close();
});

describe('a pack handed over while a project failed to open', () => {
	it('waits in the queue over the failure page; a file too large and a relative path each get one line', async () => {
		mkdirSync(projectFile(brokenFolder), { recursive: true });
		writeFileSync(projectFile(brokenFolder, 'story.json'), brokenStory);
		await loadPage(host.driver, `qm://localhost/editor/${brokenFolder}`);
		await waitFor('the failure page', async () =>
			(await page<boolean>(`return !!document.querySelector('[data-testid="project-load-failed"]');`))
				? true
				: undefined
		);

		expect(await launchAgain([join(packs, 'rocks.qmpack'), join(packs, 'huge.qmpack'), 'here.qmpack'])).toBe(
			0
		);
		// The paths are handled in order: the last one's line means the first is queued.
		const lines = await waitFor('the lines of the refused files', async () => {
			const shown = (await toasts()).filter((text) => text.startsWith('Could not open asset pack:'));
			return shown.length === 2 ? shown : undefined;
		});
		expect(lines).toEqual([
			'Could not open asset pack: the file is 1.1 GiB, more than a pack can be (1 GiB)',
			'Could not open asset pack: the path must be absolute: here.qmpack'
		]);
		expect(await openDialogs()).toBe(0);
		await shot('host-handover-failed-project.png');
		expect(readdirSync(projectFile(brokenFolder))).toEqual(['story.json']);
		expect(readFileSync(projectFile(brokenFolder, 'story.json'), 'utf8')).toBe(brokenStory);
	});

	it('offers the waiting pack once a project has loaded, and adds it to that project', async () => {
		await (await button(`//button[normalize-space()='Back to Projects']`)).click();
		const card = await waitFor(
			'the example project card',
			async () => (await host.driver.findElements(By.css(`[data-folder="${exampleFolder}"]`)))[0],
			30_000
		);
		await card.click();
		await waitFor(
			'the Rocks pack in the import dialog',
			async () => ((await importTitle()) === 'Rocks Pack' ? true : undefined),
			30_000
		);
		await (await button(`//dialog[@open]//button[normalize-space()='Add all (1)']`)).click();
		await (
			await button(`//dialog[@aria-label='Add all assets'][@open]//button[normalize-space()='Add all']`)
		).click();
		await waitFor('the rock on disk', async () =>
			JSON.parse(readFileSync(projectFile(exampleFolder, 'story.json'), 'utf8')).images?.some(
				(image: { id: string }) => image.id === 'image-rock'
			)
				? true
				: undefined
		);
		expect(await toasts()).toContain('Imported 1 assets.');
		expect(readdirSync(projectFile(brokenFolder))).toEqual(['story.json']);
	});

	it('imports a pack with a field nested too deep without it, says so, and the project opens again', async () => {
		// The Rocks pack's dialog closes (a click on its backdrop); the next pack is offered then.
		await host.driver.actions().move({ x: 40, y: 400, origin: Origin.VIEWPORT }).click().perform();
		expect(await launchAgain([join(packs, 'deep.qmpack')])).toBe(0);
		await waitFor('the Deep pack in the import dialog', async () =>
			(await importTitle()) === 'Deep Pack' ? true : undefined
		);
		expect(await toasts()).toContain(
			'Some of this pack was left out: images "image-pebble": left out "extra", which holds data nested more than 160 levels deep.'
		);
		await shot('host-handover-deep-pack.png');
		await (await button(`//dialog[@open]//button[normalize-space()='Add all (1)']`)).click();
		await (
			await button(`//dialog[@aria-label='Add all assets'][@open]//button[normalize-space()='Add all']`)
		).click();
		const pebble = await waitFor('the pebble on disk', async () =>
			JSON.parse(readFileSync(projectFile(exampleFolder, 'story.json'), 'utf8')).images?.find(
				(image: { id: string }) => image.id === 'image-pebble'
			)
		);
		expect(pebble).not.toHaveProperty('extra');

		await loadPage(host.driver, `qm://localhost/editor/${exampleFolder}/settings`);
		await waitFor(
			'the project loaded again',
			async () =>
				(await page<boolean>(
					`return !!document.querySelector('[data-testid="workspace-grid"][data-loaded="true"]');`
				))
					? true
					: undefined,
			30_000
		);
		expect(
			await page<boolean>(`return !!document.querySelector('[data-testid="project-load-failed"]');`)
		).toBe(false);
	});
});
