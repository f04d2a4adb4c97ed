/**
 * The web export on the real host: "Export for Web (HTML5)" on the settings page asks the native
 * save dialog, which the test answers by typing a path as a user would; the archive is written
 * there, also outside the home folder, and "View files" opens the folder it went to. The dialog
 * starts at home, then in the folder the last archive went to.
 */
import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import { chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import JSZip from 'jszip';
import { By, type WebDriver } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { deserialize } from 'bson';
import { rewrittenCopy, serializeGameData } from '../../frontend/shell/export/game-data';
import { crc32, readStoredZip } from '../../frontend/shell/export/stored-zip';
import { pngFrom } from '../../scripts/lib/pixels.mjs';
import { loadPage, startHarness, waitFor, waitForBridge, type Harness, type HostSession } from './harness';
import { answerSaveDialog, cancelDialog, findWindow } from './native-dialogs';

const run = promisify(execFile);

let harness: Harness;
let host: HostSession;
let openedLog: string;

const folder = 'qm_0e7e0e7e_ete-1';
const imageRef = encodeURIComponent('asset-k2j4h5q8z1-été #1.png'.replace(/ /g, '-'));
const image = pngFrom(8, 8, () => [200, 30, 30, 255]);

/** A fake system handler for folders: it logs what it was given. */
function registerFakeFolderHandler(): void {
	openedLog = join(harness.folders.root, 'opened.log');
	const script = join(harness.folders.root, 'fake-open.sh');
	writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> "${openedLog}"\n`);
	chmodSync(script, 0o755);
	const applications = join(harness.folders.data, 'applications');
	mkdirSync(applications, { recursive: true });
	writeFileSync(
		join(applications, 'qm-e2e-open.desktop'),
		[
			'[Desktop Entry]',
			'Type=Application',
			'Name=QM e2e opener',
			`Exec=${script} %u`,
			'MimeType=inode/directory;',
			'NoDisplay=true',
			''
		].join('\n')
	);
	writeFileSync(
		join(harness.folders.config, 'mimeapps.list'),
		['[Default Applications]', 'inode/directory=qm-e2e-open.desktop', ''].join('\n')
	);
}

const opened = () =>
	existsSync(openedLog) ? readFileSync(openedLog, 'utf8').split('\n').filter(Boolean) : [];

beforeAll(async () => {
	harness = await startHarness();
	registerFakeFolderHandler();
	host = await harness.start();
	await waitForBridge(host.driver);
	const project = join(harness.appLocalData(), 'projects', folder);
	mkdirSync(join(project, 'assets'), { recursive: true });
	writeFileSync(join(project, 'assets', imageRef), image);
	writeFileSync(join(project, 'story.json'), JSON.stringify(story));
	for (const [name, text] of [
		// As the editor writes it: the story as it is, saved.
		[bigFolder('saved'), bigText],
		// The same with a line more: not the story as the editor would save it, but its maps are there.
		[bigFolder('unsaved'), `${bigText}\n`],
		[bigFolder('changed'), bigText]
	]) {
		const big = join(harness.appLocalData(), 'projects', name);
		mkdirSync(join(big, 'assets'), { recursive: true });
		writeFileSync(join(big, 'assets', imageRef), image);
		writeFileSync(join(big, 'story.json'), text);
	}
	const lone = join(harness.appLocalData(), 'projects', loneFolder);
	mkdirSync(join(lone, 'assets'), { recursive: true });
	writeFileSync(join(lone, 'assets', imageRef), image);
	writeFileSync(join(lone, 'story.json'), JSON.stringify(loneStory));
});

/**
 * Projects whose story is too large to hand over in the call (over a megabyte, in two maps): the
 * host reads it from the project's story file when that holds it as it is; else it is staged in a
 * file, which the host makes of the project's story file and what the page sends.
 */
const bigFolder = (name: string) => `qm_2e7e2e7e_big-${name}`;
const bigMap = (id: string, fill: string) => ({
	id,
	name: `Map ${id}`,
	tileSize: 16,
	terrainLayers: [],
	storyEvents: [],
	initialActions: [],
	notes: `${fill.repeat(600 * 1024)} ${imageRef}`,
	uses: { [imageRef]: imageRef },
	mapObjects: []
});
const bigStory = {
	storyName: 'Big',
	storyDescription: '',
	metadata: { storyId: '2e7e2e7e', schemaVersion: 3 },
	images: [{ id: 'ete', name: 'été', url: imageRef }],
	maps: [bigMap('a', 'é'), bigMap('b', 'x')],
	player: { startingMap: 'a' }
};
const bigText = JSON.stringify(bigStory, null, 2);

/** A project whose story holds a lone surrogate, which the host leaves to the page to encode. */
const loneFolder = 'qm_1e7e1e7e_lone-1';
const loneStory = {
	storyName: 'Lone \ud800 half',
	storyDescription: '',
	metadata: { storyId: '1e7e1e7e', schemaVersion: 3 },
	images: [{ id: 'ete', name: 'été', url: imageRef }],
	maps: [
		{
			id: 'm',
			name: 'Map',
			tileSize: 16,
			terrainLayers: [],
			storyEvents: [],
			initialActions: [],
			numbers: [2147483648, 0.1],
			mapObjects: []
		}
	],
	player: { startingMap: 'm' }
};

/**
 * The exported story: besides the image, numbers at the edges of their BSON types, text beyond
 * ASCII, empty lists and objects, and the image's reference as a key and inside a longer text, in
 * two map records (which the host encodes side by side).
 */
const story = {
	storyName: 'Été #1',
	storyDescription: 'A "quoted" line\nand a tab\t, 漢字 and 😀',
	metadata: { storyId: '0e7e0e7e', schemaVersion: 3 },
	images: [{ id: 'ete', name: 'été', url: imageRef }],
	maps: [
		{
			id: 'm',
			name: 'Map',
			tileSize: 16,
			terrainLayers: [],
			storyEvents: [],
			initialActions: [],
			numbers: [2147483647, 2147483648, -2147483648, -2147483649, 1e21, 2 ** 53 + 2, 0.1, -1.5, 0],
			uses: { [imageRef]: [imageRef, `${imageRef} `, [{}, []]] },
			// What the editor adds on opening, so that the story it exports is this one.
			mapObjects: []
		},
		{
			id: 'm2',
			name: 'Map "2" {[',
			tileSize: 16,
			terrainLayers: [],
			storyEvents: [],
			initialActions: [],
			uses: { [imageRef]: imageRef },
			mapObjects: []
		}
	],
	player: { startingMap: 'm' }
};

afterAll(async () => {
	await host?.quit();
	await harness?.close();
});

const statusText = (driver: WebDriver) =>
	driver.executeScript<string>(
		`return document.querySelector('[data-testid="web-export-status"]')?.textContent.replace(/\\s+/g, ' ').trim() ?? '';`
	);
const errorText = (driver: WebDriver) =>
	driver.executeScript<string>(
		`return document.querySelector('[data-testid="web-export-error"]')?.textContent ?? '';`
	);

/** The settings page of a project, once its export button is there; the button. */
async function openSettings(driver: WebDriver, project: string) {
	await loadPage(driver, `qm://localhost/editor/${project}/settings`);
	return waitFor(
		'the export button',
		async () =>
			(await driver.findElements(By.xpath("//button[normalize-space()='Export for Web (HTML5)']")))[0],
		30_000
	);
}

/** The written archive's game.dat, which is byte for byte the page's encoding of `story` with its image packed. */
function expectGameData(path: string, story: object): Uint8Array {
	const data = readStoredZip(new Uint8Array(readFileSync(path)))!.find((entry) => entry.name === 'game.dat')!;
	const packed = new Map([[imageRef, `game-assets/${encodeURIComponent(imageRef)}`]]);
	expect(Buffer.from(data.data).equals(serializeGameData(rewrittenCopy(story, packed) as object))).toBe(true);
	return data.data;
}

async function exportTo(driver: WebDriver, path: string) {
	const button = await driver.findElement(By.xpath("//button[normalize-space()='Export for Web (HTML5)']"));
	await button.click();
	await answerSaveDialog(harness, 'Export Game', path);
	await waitFor(
		'the export to end',
		async () =>
			(await statusText(driver)) === 'Export complete! View files' || (await errorText(driver))
				? true
				: undefined,
		60_000
	);
	expect(await errorText(driver), host.stderr()).toBe('');
}

async function expectGameArchive(path: string) {
	const { stdout } = await run('unzip', ['-t', path]);
	expect(stdout).toContain('No errors detected');
	const zip = await JSZip.loadAsync(readFileSync(path));
	expect(Object.keys(zip.files)).toEqual(
		expect.arrayContaining(['index.html', 'game.dat', `game-assets/${imageRef}`])
	);
	expect(Buffer.from(await zip.file(`game-assets/${imageRef}`)!.async('uint8array'))).toEqual(image);
}

/**
 * The archive the program wrote holds, entry by entry and in order, what the page's own export
 * makes of this project: the player archive the program carries (bytes, checksums and time stamps
 * as they are), the used asset file, then `game.dat` with the file's address in the story.
 */
function expectPagesEntries(path: string) {
	const player = readStoredZip(
		new Uint8Array(readFileSync(join(process.cwd(), 'build/frontend/game-container.zip')))
	);
	const written = readStoredZip(new Uint8Array(readFileSync(path)));
	expect(player).not.toBeNull();
	expect(written).not.toBeNull();
	// Bytes are compared by their digest: a deep comparison of 7 MB byte by byte takes minutes.
	const digest = (data: Uint8Array) => createHash('sha256').update(data).digest('hex');
	const shape = (entries: NonNullable<typeof written>) =>
		entries.map(({ name, data, crc32: crc, dosTime, dosDate }) => ({
			name,
			data: digest(data),
			crc,
			dosTime,
			dosDate
		}));
	const got = shape(written!);
	expect(got.slice(0, player!.length)).toEqual(shape(player!));
	const rest = written!.slice(player!.length);
	expect(rest.map(({ name, data, crc32: crc }) => ({ name, data: digest(data), crc }))).toEqual([
		{ name: `game-assets/${imageRef}`, data: digest(image), crc: crc32(image) },
		{
			name: 'game.dat',
			data: digest(rest[1]?.data ?? new Uint8Array()),
			crc: crc32(rest[1]?.data ?? new Uint8Array())
		}
	]);
	const data = deserialize(rest[1].data) as { storyName: string; images: { url: string }[] };
	expect(data.storyName).toBe('Été #1');
	expect(data.images[0].url).toBe(`game-assets/${encodeURIComponent(imageRef)}`);
	// Byte for byte what the page's encoder makes of the story with the image's address in it.
	const packed = new Map([[imageRef, `game-assets/${encodeURIComponent(imageRef)}`]]);
	expect(digest(rest[1].data)).toBe(digest(serializeGameData(rewrittenCopy(story, packed) as object)));
}

// The steps build on each other (the dialog's folder follows the last archive), so each is its own
// test with its own time, and none is tried again on what a failed try left behind.
describe('the web export on the real host', { retry: 0 }, () => {
	const games = () => join(harness.folders.home, 'Games');
	const outside = () => join(harness.folders.root, 'outside');

	it('writes a bare name into the home folder, entry by entry what the page would write', async () => {
		const driver = host.driver;
		await openSettings(driver, folder);

		// A bare name: the dialog starts at home, not in the folder the program was started from.
		await exportTo(driver, 'First.zip');
		await expectGameArchive(join(harness.folders.home, 'First.zip'));
		expectPagesEntries(join(harness.folders.home, 'First.zip'));
	});

	it('writes into a folder of the home folder, and "View files" shows that folder', async () => {
		const driver = host.driver;
		mkdirSync(games());
		await exportTo(driver, join(games(), 'My Game.zip'));
		await expectGameArchive(join(games(), 'My Game.zip'));
		const shots = process.env.QM_SCREENSHOTS;
		if (shots) {
			await driver.executeScript(`document.querySelector('[data-testid="web-export"]').scrollIntoView();`);
			writeFileSync(join(shots, 'host-web-export.png'), Buffer.from(await driver.takeScreenshot(), 'base64'));
		}
		await driver.findElement(By.xpath("//button[normalize-space()='View files']")).click();
		await waitFor('the folder in the handler', () => (opened().length ? true : undefined), 10_000);
		expect(opened()).toEqual([games()]);
	});

	it('writes outside the home folder and the program data, but does not open that folder', async () => {
		const driver = host.driver;
		mkdirSync(outside());
		await exportTo(driver, join(outside(), 'game.zip'));
		await expectGameArchive(join(outside(), 'game.zip'));
		await driver.findElement(By.xpath("//button[normalize-space()='View files']")).click();
		await waitFor('the refusal', async () => ((await errorText(driver)) ? true : undefined));
		expect(await errorText(driver)).toBe(`forbidden path: ${outside()}`);
		expect(opened()).toEqual([games()]);
	});

	it('starts the next dialog in the folder the last archive went to', async () => {
		await exportTo(host.driver, 'Again.zip');
		await expectGameArchive(join(outside(), 'Again.zip'));
	});

	// How the host comes to the story: the project's file as it is; a file made of it and what the
	// page sends (one patch, small); the file changed on disk since the page read it, which the host
	// leaves to the page. Each time the game.dat is the page's story's, byte for byte.
	it.each([
		['saved', 0],
		['unsaved', 1],
		['changed', 0]
	] as const)("writes a larger story's game.dat (%s)", async (name, patchCount) => {
		const driver = host.driver;
		const project = join(harness.appLocalData(), 'projects', bigFolder(name));
		const onDisk = readFileSync(join(project, 'story.json'), 'utf8');
		await openSettings(driver, bigFolder(name));
		// Another program saves the story after the page read it.
		const changed = name === 'changed' ? JSON.stringify({ ...bigStory, storyName: 'Other' }, null, 2) : null;
		if (changed) writeFileSync(join(project, 'story.json'), changed);
		// The page's patches from another file, with their size and answer.
		await driver.executeScript(`
			window.__patches = [];
			const fetched = window.fetch;
			window.fetch = async (input, init) => {
				const response = await fetched(input, init);
				if (String(input).includes('/__bridge/patch_file') && String(input).includes('&from='))
					window.__patches.push([init.body.byteLength, response.status]);
				return response;
			};`);
		const path = join(outside(), `Big-${name}.zip`);
		await exportTo(driver, path);
		await expectGameArchive(path);
		const patches = await driver.executeScript<[number, number][]>('return window.__patches;');
		expect(patches).toHaveLength(patchCount);
		for (const [size, status] of patches) {
			expect(status).toBe(200);
			expect(size).toBeLessThan(64 * 1024);
		}
		expectGameData(path, bigStory);
		// No staged file stays, and the project's story file is as it was.
		await waitFor('the staged story to be removed', () =>
			readdirSync(harness.appLocalData()).some((file) => file.startsWith('.web-export-')) ? undefined : true
		);
		expect(readFileSync(join(project, 'story.json'), 'utf8')).toBe(changed ?? onDisk);
	});

	it('stages an unsaved story while the dialog is open, and removes it when the dialog is cancelled', async () => {
		const driver = host.driver;
		const staged = () =>
			readdirSync(harness.appLocalData()).filter((file) => file.startsWith('.web-export-'));
		const written = readdirSync(outside());
		const button = await openSettings(driver, bigFolder('unsaved'));
		await button.click();
		await waitFor('the dialog', () => findWindow(harness, 'Export Game'), 30_000);
		await waitFor('the story staged meanwhile', () => (staged().length === 1 ? true : undefined), 30_000);
		await cancelDialog(harness, 'Export Game');
		await waitFor('the staged story to be removed', () => (staged().length === 0 ? true : undefined));
		expect(await statusText(driver)).toBe('');
		expect(await errorText(driver)).toBe('');
		expect(readdirSync(outside())).toEqual(written);
	});

	it('writes the game.dat the page makes of a story the host leaves to the page', async () => {
		const driver = host.driver;
		await openSettings(driver, loneFolder);
		const path = join(outside(), 'Lone.zip');
		await exportTo(driver, path);
		await expectGameArchive(path);
		const data = expectGameData(path, loneStory);
		expect((deserialize(data) as { storyName: string }).storyName).toBe('Lone \ufffd half');
	});
});
