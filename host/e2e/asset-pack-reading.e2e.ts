/**
 * Packs read by the desktop program through "Import pack": a pack the program wrote with long,
 * Japanese and percent-heavy names and a deflated pack made with Python's zipfile import; a pack
 * whose entry header names pack.json while its directory does not, one of 50,001 records and one
 * with a 50 MB description are refused with one line; a 40000 x 40000 picture is not imported and
 * its size is named.
 */
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { By, type WebElement } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { pngFrom } from '../../scripts/lib/pixels.mjs';
import { exportAssetPack } from '../../frontend/asset-packs/pack-writer';
import { handZip, manifestText } from '../../frontend/asset-packs/testing/hand-zip';
import { flatBmp, pythonZip, silentWav } from '../../frontend/asset-packs/testing/python-zip';
import { pictureHeader } from '../../frontend/assets/registry/testing/picture-headers';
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
let packs: string;

const exampleFolder = 'qm_dfh7wren_dead-friend';
const rockPng = pngFrom(4, 4, () => [120, 120, 130, 255]);
const dialog = "//dialog[@data-testid='import-asset-pack-dialog'][@open]";
const page = <T>(body: string, ...args: unknown[]) => inPage<T>(host.driver, body, ...args);
const projectFile = (...parts: string[]) => join(harness.appLocalData(), 'projects', exampleFolder, ...parts);
const storyOnDisk = () => JSON.parse(readFileSync(projectFile('story.json'), 'utf8'));

const element = (xpath: string, ms = 30_000): Promise<WebElement> =>
	waitFor(xpath, async () => (await host.driver.findElements(By.xpath(xpath)))[0], ms);
const button = (text: string, within = '') => element(`${within}//button[normalize-space()='${text}']`);

const toasts = () =>
	page<string[]>(
		`return [...document.querySelectorAll('[data-testid="toast-host"] [role="alert"] p')].map((p) => p.textContent.trim());`
	);

function writePack(name: string, bytes: Uint8Array): string {
	const path = join(packs, name);
	writeFileSync(path, bytes);
	return path;
}

/** Opens "Import pack" on the project's settings page and chooses the file. */
async function choose(path: string) {
	await loadPage(host.driver, `qm://localhost/editor/${exampleFolder}/settings`);
	// The button is enabled once the project's story has loaded; a click before that does nothing.
	await (await element("//button[normalize-space()='Import pack'][not(@disabled)]")).click();
	await (await element(`${dialog}//input[@type='file']`)).sendKeys(path);
}

const shots = process.env.QM_SCREENSHOTS;
async function shot(name: string) {
	if (!shots) return;
	// Two frames, so that what the page shows now is painted.
	await page(`await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));`);
	writeFileSync(join(shots, name), Buffer.from(await host.driver.takeScreenshot(), 'base64'));
}

const shownError = () =>
	page<string | null>(
		`return document.querySelector('[data-testid="import-pack-error"]')?.textContent.trim() ?? null;`
	);

async function addAll(count: number, toast: string) {
	await (await button(`Add all (${count})`, dialog)).click();
	await (await button('Add all', "//dialog[@aria-label='Add all assets'][@open]")).click();
	await waitFor(`the toast "${toast}"`, async () => ((await toasts()).includes(toast) ? true : undefined));
}

beforeAll(async () => {
	harness = await startHarness();
	packs = join(harness.folders.home, 'Downloads');
	mkdirSync(packs, { recursive: true });
	host = await harness.start();
	await waitForBridge(host.driver);
	const card = await waitFor(
		'the example project card',
		async () => (await host.driver.findElements(By.css(`[data-folder="${exampleFolder}"]`)))[0],
		30_000
	);
	await card.click();
	await waitFor('the project', async () =>
		(await host.driver.getCurrentUrl()).includes(`/editor/${exampleFolder}/`) ? true : undefined
	);
});

afterAll(async () => {
	await host?.quit();
	await harness?.close();
});

describe('packs read by the desktop program', () => {
	it('imports a pack it wrote with long, Japanese and percent-heavy names', async () => {
		const names = [
			`asset/k2j8x0qa-${'Hero'.repeat(60)}.png`,
			`asset/k2j8x0qa-${encodeURIComponent('ゆうしゃのたびだちのえまきものがたりのはじまりの')}.png`,
			`asset/${'%25'.repeat(84)}.png`
		];
		const { blob } = await exportAssetPack(
			{
				meta: { name: 'Long names' },
				assets: { images: names.map((url, i) => ({ id: `image-1000000${i}`, name: `Long ${i}`, url })) }
			},
			{ readFile: async () => rockPng }
		);
		await choose(writePack('long names.qmpack', new Uint8Array(await blob.arrayBuffer())));
		await addAll(3, 'Imported 3 assets.');
		const story = await waitFor('the pictures in story.json', async () => {
			const read = storyOnDisk();
			const added = (read.images ?? []).filter((image: { name: string }) => image.name.startsWith('Long '));
			return added.length === 3 ? added : undefined;
		});
		for (const image of story as { url: string }[])
			expect(readFileSync(projectFile('assets', image.url))).toEqual(Buffer.from(rockPng));
	});

	it('imports a deflated pack made with Python zipfile holding a silent WAV and a flat BMP', async () => {
		const wav = silentWav(1024 * 1024);
		await choose(
			writePack(
				'python.qmpack',
				pythonZip([
					{
						name: 'pack.json',
						data: manifestText({
							audio: [{ id: 'audio-20000001', name: 'Silence', key: 'audio/silence.wav' }],
							images: [{ id: 'image-20000002', name: 'Meadow', url: 'images/meadow.bmp' }]
						})
					},
					{ name: 'audio/silence.wav', data: wav },
					{ name: 'images/meadow.bmp', data: flatBmp(512, 512, [40, 160, 90]) }
				])
			)
		);
		await addAll(2, 'Imported 2 assets.');
		const silence = await waitFor('the sound in story.json', async () =>
			(storyOnDisk().audio ?? []).find((audio: { id: string }) => audio.id === 'audio-20000001')
		);
		expect(readFileSync(projectFile('assets', silence.key)).equals(wav)).toBe(true);
	});

	it.each([
		[
			'pack.json named only in its entry header',
			() => handZip([{ name: 'readme.json', localName: 'pack.json', data: manifestText() }]),
			'Import failed: .qmpack does not contain pack.json.'
		],
		[
			'50,001 records',
			() =>
				handZip([
					{
						name: 'pack.json',
						data: manifestText({ images: Array.from({ length: 50_001 }, (_, i) => ({ id: `i${i}` })) }),
						deflate: true
					}
				]),
			'Import failed: pack.json holds 50001 records, more than the 50000 allowed.'
		],
		[
			'a 50 MB description',
			() =>
				handZip([
					{ name: 'pack.json', data: manifestText({}, { description: 'x'.repeat(50e6) }), deflate: true }
				]),
			'Import failed: pack.json is 47.7 MiB, more than the 16 MiB allowed.'
		]
	])('refuses %s with one line', async (_case, bytes, message) => {
		const before = readdirSync(projectFile('assets')).length;
		await choose(writePack('hostile.qmpack', bytes()));
		await waitFor(`the line "${message}"`, async () => ((await shownError()) === message ? true : undefined));
		await shot(`host-pack-refused-${before}-${message.length}.png`);
		expect(readdirSync(projectFile('assets'))).toHaveLength(before);
	});

	it('leaves out a picture of 40000 × 40000 and names its size', async () => {
		await choose(
			writePack(
				'huge.qmpack',
				handZip([
					{
						name: 'pack.json',
						data: manifestText({ images: [{ id: 'image-30000001', name: 'Huge', url: 'images/huge.png' }] })
					},
					{ name: 'images/huge.png', data: pictureHeader('png', 40000, 40000) }
				])
			)
		);
		// The card's add button shows while the card is hovered or focused: a script click reaches it.
		await inPage(host.driver, `args[0].click();`, await element(`${dialog}//button[@aria-label='Add Huge']`));
		const message =
			'Failed to import Huge: Picture images/huge.png is 40000 × 40000 pixels; the game can draw pictures up to 8192 × 8192.';
		await waitFor('the size named', async () => ((await toasts()).includes(message) ? true : undefined));
		await shot('host-pack-huge-picture.png');
		expect(JSON.stringify(storyOnDisk())).not.toContain('image-30000001');
	});
});
