/**
 * Asset packs in Chromium: a pack written by the pack writer is chosen in a file field, read, its
 * pictures previewed from the pack itself, and imported into a project on the browser storage
 * back-end; a hostile pack is refused with its line and writes nothing; and no reference in a pack
 * makes the page load anything from the network.
 */
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { pngFrom } from '../../scripts/lib/pixels.mjs';
import { exportAssetPack } from '../asset-packs/pack-writer';
import { pictureHeader } from '../assets/registry/testing/picture-headers';
import { handZip, manifestText, zerosDeflated } from '../asset-packs/testing/hand-zip';
import { flatBmp, pythonZip, silentWav } from '../asset-packs/testing/python-zip';
import { startSession, type E2eSession } from './browser';
import { testPageRoot } from './test-pages/roots';

let session: E2eSession;
let folder: string;
beforeAll(async () => {
	session = await startSession(testPageRoot('asset-packs-page'));
	folder = await mkdtemp(join(tmpdir(), 'qm-packs-e2e-'));
}, 120_000);
afterAll(async () => {
	await session?.close();
	if (folder) await rm(folder, { recursive: true, force: true });
});

/** The storage page's directory picker: an origin-private folder that needs no user gesture. */
const pickerScript = () => {
	(window as unknown as Record<string, unknown>).showDirectoryPicker = async () => {
		const root = await navigator.storage.getDirectory();
		return root.getDirectoryHandle('projects', { create: true });
	};
};

const redPng = pngFrom(4, 4, () => [220, 40, 40, 255]);
const bluePng = pngFrom(8, 4, () => [40, 40, 220, 255]);

async function writePack(name: string, bytes: Uint8Array | Blob): Promise<string> {
	const path = join(folder, name);
	await writeFile(path, bytes instanceof Blob ? new Uint8Array(await bytes.arrayBuffer()) : bytes);
	return path;
}

async function open() {
	const { page, errors, context } = await session.newPage();
	const requests: string[] = [];
	page.on('request', (request) => requests.push(request.url()));
	await page.addInitScript(pickerScript);
	await page.goto(session.baseUrl + '/', { waitUntil: 'domcontentloaded' });
	await page.getByLabel('Pack file').waitFor();
	return { page, errors, requests, close: () => context.close() };
}

/** The names of the files in the project's origin-private assets folder. */
const projectFiles = (page: Page) =>
	page.evaluate(async () => {
		const root = await navigator.storage.getDirectory();
		try {
			const projects = await root.getDirectoryHandle('projects');
			const assets = await (
				await projects.getDirectoryHandle('qm_0a1b2c3d_packs')
			).getDirectoryHandle('assets');
			const names: string[] = [];
			for await (const name of (assets as unknown as { keys(): AsyncIterable<string> }).keys())
				names.push(name);
			return names.sort();
		} catch {
			return [];
		}
	});

/** Chooses the pack, adds all its entries and answers the outcome line once it shows. */
async function addAllOf(page: Page, path: string): Promise<string> {
	await page.getByLabel('Pack file').setInputFiles(path);
	await page.getByRole('button', { name: 'Add all' }).click();
	await page.getByTestId('outcome').waitFor();
	return (await page.getByTestId('outcome').textContent()) ?? '';
}

describe('packs made by this program and by other tools', () => {
	it('reads back a pack written with long, Japanese and percent-heavy names', async () => {
		const names = [
			`asset/k2j8x0qa-${'Hero'.repeat(60)}.png`,
			`asset/k2j8x0qa-${encodeURIComponent('ゆうしゃのたびだちのえまきものがたりのはじまりの')}.png`,
			`asset/${'%25'.repeat(84)}.png`
		];
		const { blob } = await exportAssetPack(
			{
				meta: { name: 'Long names' },
				assets: { images: names.map((url, i) => ({ id: `image-0000000${i}`, name: `Picture ${i}`, url })) }
			},
			{ readFile: async () => redPng }
		);
		const { page, errors, close } = await open();
		expect(await addAllOf(page, await writePack('long names.qmpack', blob))).toBe('3 added');
		expect(await projectFiles(page)).toHaveLength(3);
		await expect
			.poll(() =>
				page.getByRole('img', { name: 'Picture 1' }).evaluate((img: HTMLImageElement) => img.naturalWidth)
			)
			.toBe(4);
		expect(errors).toEqual([]);
		await close();
	});

	it('imports a deflated pack made with Python zipfile holding a silent WAV and a flat BMP', async () => {
		const bytes = pythonZip([
			{
				name: 'pack.json',
				data: manifestText({
					audio: [{ id: 'audio-1', name: 'Silence', key: 'audio/silence.wav' }],
					images: [{ id: 'image-1', name: 'Meadow', url: 'images/meadow.bmp' }]
				})
			},
			{ name: 'audio/silence.wav', data: silentWav(1024 * 1024) },
			{ name: 'images/meadow.bmp', data: flatBmp(512, 512, [40, 160, 90]) }
		]);
		const { page, errors, close } = await open();
		expect(await addAllOf(page, await writePack('python.qmpack', bytes))).toBe('2 added');
		await expect
			.poll(() =>
				page.getByRole('img', { name: 'Meadow' }).evaluate((img: HTMLImageElement) => img.naturalWidth)
			)
			.toBe(512);
		expect(await projectFiles(page)).toHaveLength(2);
		expect(errors).toEqual([]);
		await close();
	});

	it('leaves out a picture of 40000 × 40000, saying its size when its record is added', async () => {
		const bytes = handZip([
			{
				name: 'pack.json',
				data: manifestText({
					images: [
						{ id: 'image-1', name: 'Small', url: 'images/small.png' },
						{ id: 'image-2', name: 'Huge', url: 'images/huge.png' }
					]
				})
			},
			{ name: 'images/small.png', data: redPng },
			{ name: 'images/huge.png', data: pictureHeader('png', 40000, 40000) }
		]);
		const { page, close } = await open();
		expect(await addAllOf(page, await writePack('huge.qmpack', bytes))).toBe(
			'1 added; [images:image-2] Huge: Picture images/huge.png is 40000 × 40000 pixels; the game can draw pictures up to 8192 × 8192.'
		);
		expect(await page.getByLabel('Warnings').textContent()).toContain('40000 × 40000 pixels');
		expect(await projectFiles(page)).toHaveLength(1);
		await close();
	});
});

describe('asset packs in the browser', () => {
	it('reads a pack, shows its pictures from the pack and imports it into the project', async () => {
		const { blob } = await exportAssetPack(
			{
				meta: { name: 'Berry Pack', author: 'Ann' },
				assets: {
					images: [
						{ id: 'image-0000000a', name: 'Red tile', url: 'asset/red.png' },
						{ id: 'image-0000000b', name: 'Tracker', url: 'https://example.com/pixel.png' }
					],
					animations: [
						{
							id: 'animation-0000000c',
							name: 'Blue strip',
							url: 'anim/blue.png',
							frameWidth: 4,
							frameHeight: 4,
							frameRate: 4,
							margin: 0,
							spacing: 0
						}
					]
				}
			},
			{
				readFile: async (reference) =>
					({ 'asset/red.png': redPng, 'anim/blue.png': bluePng })[reference] ?? null
			}
		);
		const { page, errors, requests, close } = await open();
		await page.getByLabel('Pack file').setInputFiles(await writePack('berries.qmpack', blob));
		await expect.poll(() => page.getByRole('heading').first().textContent()).toBe('Berry Pack');
		await expect.poll(() => page.getByTestId('entry').allTextContents()).toHaveLength(3);

		// The pictures come from the pack's own bytes (object URLs), and have loaded.
		const redTile = page.getByRole('img', { name: 'Red tile' });
		await expect.poll(() => redTile.evaluate((img: HTMLImageElement) => img.naturalWidth)).toBe(4);
		expect(await redTile.getAttribute('src')).toMatch(/^blob:/);
		await expect
			.poll(() =>
				page.getByRole('img', { name: 'Blue strip' }).evaluate((img: HTMLImageElement) => img.naturalWidth)
			)
			.toBe(8);
		expect(await page.getByRole('img', { name: 'Tracker' }).count()).toBe(0);
		expect(await page.getByLabel('Warnings').textContent()).toContain('names no file inside the pack');

		await page.getByRole('button', { name: 'Add all' }).click();
		await expect.poll(() => page.getByTestId('outcome').textContent()).toBe('3 added');
		expect(await page.getByLabel('Project records').locator('li').allTextContents()).toEqual([
			'images: Red tile',
			'images: Tracker',
			'animations: Blue strip'
		]);
		const files = await projectFiles(page);
		expect(files).toHaveLength(2);
		expect(files.find((name) => name.startsWith('image-'))).toMatch(
			/^image-[a-z0-9]+-image-0000000a-red\.png$/
		);
		expect(files.find((name) => name.startsWith('animation-'))).toMatch(
			/^animation-[a-z0-9]+-animation-0000000c-blue\.png$/
		);
		expect(await page.getByLabel('Project files').locator('li').allTextContents()).toEqual(files);

		const origin = new URL(session.baseUrl).origin;
		expect(requests.filter((url) => !url.startsWith(origin) && !url.startsWith('blob:'))).toEqual([]);
		expect(errors).toEqual([]);
		await close();
	});

	it.each([
		[
			'a deflate bomb',
			() =>
				handZip([
					{ name: 'pack.json', data: manifestText() },
					{
						name: 'images/zeros.png',
						deflated: zerosDeflated(64 * 1024 * 1024),
						declaredUncompressed: 4e9,
						zip64: true
					}
				]),
			'Import failed: .qmpack would unpack to 3.7 GiB, more than the 1 GiB allowed.'
		],
		[
			'a link',
			() =>
				handZip([
					{ name: 'pack.json', data: manifestText() },
					{ name: 'images/a.png', data: '/etc/passwd', symlink: true }
				]),
			'Import failed: .qmpack holds a link: "images/a.png".'
		],
		[
			'pack.json named only in its entry, not in the directory',
			() => handZip([{ name: 'readme.json', localName: 'pack.json', data: manifestText() }]),
			'Import failed: .qmpack does not contain pack.json.'
		],
		[
			'a picture whose header names another file than the directory',
			() =>
				handZip([
					{ name: 'pack.json', data: manifestText({ images: [{ id: 'image-1', url: 'images/a.png' }] }) },
					{ name: 'images/a.png', localName: 'images/b.png', data: redPng }
				]),
			'Import failed: .qmpack entry "images/a.png" carries another name in its own header.'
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
	])('refuses %s with one line and writes nothing', async (_case, bytes, message) => {
		const { page, close } = await open();
		await page.getByLabel('Pack file').setInputFiles(await writePack('hostile.qmpack', bytes()));
		await expect.poll(() => page.getByRole('alert').textContent()).toBe(message);
		expect(await page.getByRole('button', { name: 'Add all' }).count()).toBe(0);
		expect(await projectFiles(page)).toEqual([]);
		await close();
	});
});
