/**
 * The web export from end to end: the export button builds the archive from the editor's packed
 * player and a project with an NPC, a dialogue with choices, a sound and an image named
 * "été #1.png"; the archive passes `unzip -t`, is unpacked with `unzip` and served by a plain
 * static server on 127.0.0.1 from a sub-folder, and the game plays in Chromium with no editor:
 * the dialogue, a choice, the image (its request answered 200), a save across a reload, and the
 * crash dialog's way back to the game's own page.
 */
import { execFile } from 'node:child_process';
import { createReadStream } from 'node:fs';
import { mkdir, mkdtemp, readFile, readdir, rm, stat, writeFile } from 'node:fs/promises';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { extname, join, normalize, sep } from 'node:path';
import { promisify } from 'node:util';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { encodeWav, pngFrom } from '../../scripts/lib/pixels.mjs';
import { buildRoot, launchChromium, startSession, type E2eSession } from './browser';
import { testPageRoot } from './test-pages/roots';

const run = promisify(execFile);
const shots = process.env.QM_SCREENSHOTS;

/** An uploaded file's reference, named as the editor names it: "<prefix>-<random>-<name>", encoded. */
const reference = (random: string, name: string) =>
	encodeURIComponent(`asset-${random}-${name}`.replace(/ /g, '-'));

const imageRef = reference('k2j4h5q8z1', 'été #1.png');
const soundRef = reference('s0und5tep1', 'step.wav');
const npcRef = reference('npcw4lk001', 'ann walk.png');
const tilesRef = reference('t1l3s00001', 'tiles.png');

const projectFiles: Record<string, Uint8Array> = {
	[imageRef]: pngFrom(32, 32, () => [220, 40, 40, 255]),
	[soundRef]: encodeWav(
		Array.from({ length: 800 }, (_, i) => Math.sin(i / 4) * 0.5),
		8000
	),
	[npcRef]: pngFrom(16, 16, (x) => (x < 8 ? [40, 80, 220, 255] : [30, 60, 180, 255])),
	[tilesRef]: pngFrom(16, 16, () => [60, 150, 70, 255])
};

const frames16 = { frameWidth: 16, frameHeight: 16, frameRate: 4, margin: 0, spacing: 0 };
const annSet = Object.fromEntries(
	['up', 'down', 'left', 'right', 'idleUp', 'idleDown', 'idleLeft', 'idleRight'].map((role) => [
		role,
		'ann-walk'
	])
);
const grid: Record<number, Record<number, string>> = {};
for (let x = 0; x < 20; x++) {
	grid[x] = {};
	for (let y = 0; y < 15; y++) grid[x][y] = 'tileset__ground__0';
}

const story = {
	metadata: { storyId: 'e7e7e7e7', schemaVersion: 3 },
	storyName: 'Été #1',
	storyDescription: '',
	characters: [
		{ id: 'ann', name: 'Ann', key: 'ann', animations: ['ann-walk'], animationSet: annSet, portraits: [] }
	],
	animations: [{ id: 'ann-walk', name: 'Ann walk', url: npcRef, ...frames16 }],
	images: [{ id: 'ete', name: 'été #1', url: imageRef }],
	audio: [{ id: 'step', name: 'step', key: soundRef }],
	variables: [{ id: 'way', name: 'way', type: 'string', defaultValue: '' }],
	terrainTilesets: [{ id: 'ground', name: 'ground', tileSize: 16, src: tilesRef }],
	terrains: [],
	mapObjects: [],
	maps: [
		{
			id: 'field',
			name: 'Field',
			tileSize: 16,
			terrainLayers: [{ id: 'g', name: 'Ground', terrainGrid: grid }],
			mapObjects: [],
			mapCollisions: [],
			storyEvents: [
				{
					id: 'ev-left',
					name: 'Left',
					hidden: true,
					actions: [
						{
							id: 'l1',
							type: 'setVariableAction',
							name: 'Set variable',
							variableId: 'way',
							value: { type: 'constant', value: 'left' }
						},
						{ id: 'l2', type: 'dialogueAction', name: 'Dialogue', dialogueSource: 'Ann: You went left.' }
					]
				},
				{ id: 'ev-right', name: 'Right', hidden: true, actions: [] }
			],
			initialActions: [
				{
					id: 'a1',
					type: 'spawnNPCAction',
					name: 'Spawn NPC',
					characterId: 'ann',
					position: { x: 24, y: 8 },
					inGameCharacterId: 'ann-1',
					faceDirection: 'down'
				},
				{
					id: 'a2',
					type: 'showImageAction',
					name: 'Show Image',
					imageId: 'ete',
					imageProperties: {
						inGameImageId: 'ete-shown',
						position: { x: 85, y: 20 },
						scale: { x: 0.2, y: 0.2 },
						opacity: 1,
						rotation: 0
					}
				},
				{ id: 'a3', type: 'playSoundAction', name: 'Play sound', audioId: 'step', waitForCompletion: false },
				{ id: 'a4', type: 'dialogueAction', name: 'Dialogue', dialogueSource: 'Ann: Hello there!' },
				{
					id: 'a5',
					type: 'choicesAction',
					name: 'Show choices',
					text: 'Which way?',
					choices: [
						{ text: 'Left', choiceId: 'left', storyEventId: 'ev-left' },
						{ text: 'Right', choiceId: 'right', storyEventId: 'ev-right' }
					]
				}
			]
		}
	],
	player: { startingMap: 'field', animationSet: {}, portraits: [], dialogueSoundProfiles: [] },
	gameConfig: { width: 320, height: 240, zoom: 2, mode: 'fit', showSplashScreen: false }
};

const folder = 'qm_e7e7e7e7_ete-1';
let work: string;
let session: E2eSession;
const written: { path: string; file: string }[] = [];

beforeAll(async () => {
	work = await mkdtemp(join(tmpdir(), 'qm-web-export-'));
	session = await startSession(testPageRoot('web-export-page'), async (req, res) => {
		const url = new URL(req.url ?? '/', 'http://127.0.0.1');
		if (url.pathname === '/game-container.zip') {
			res.writeHead(200, { 'content-type': 'application/zip' });
			res.end(await readFile(join(buildRoot, 'game-container.zip')));
			return true;
		}
		const asset = url.pathname.match(/^\/__project\/([^/]+)\/assets\/([^/]+)$/);
		if (asset) {
			const bytes =
				decodeURIComponent(asset[1]) === folder ? projectFiles[decodeURIComponent(asset[2])] : undefined;
			res.writeHead(bytes ? 200 : 404);
			res.end(bytes ?? 'not found');
			return true;
		}
		if (url.pathname === '/__written' && req.method === 'POST') {
			const chunks: Buffer[] = [];
			for await (const chunk of req) chunks.push(chunk as Buffer);
			const file = join(work, `written-${written.length}.zip`);
			await writeFile(file, Buffer.concat(chunks));
			written.push({ path: url.searchParams.get('path') ?? '', file });
			res.writeHead(200);
			res.end();
			return true;
		}
		return false;
	});
});

afterAll(async () => {
	await session?.close();
	if (work) await rm(work, { recursive: true, force: true });
});

const types: Record<string, string> = {
	'.html': 'text/html; charset=utf-8',
	'.js': 'text/javascript; charset=utf-8',
	'.css': 'text/css; charset=utf-8',
	'.png': 'image/png',
	'.wav': 'audio/wav',
	'.woff2': 'font/woff2'
};

interface Served {
	url: string;
	log: { path: string; status: number }[];
	close(): Promise<void>;
}

/**
 * A plain static web server over `root`: the request path is decoded once and names the file;
 * a folder answers its index.html; anything else is 404 (no single-page fallback).
 */
async function serveFolder(root: string): Promise<Served> {
	const log: Served['log'] = [];
	const server: Server = createServer(async (req, res) => {
		const path = decodeURIComponent(new URL(req.url ?? '/', 'http://127.0.0.1').pathname);
		let file = normalize(join(root, path));
		const info = file.startsWith(root + sep) || file === root ? await stat(file).catch(() => null) : null;
		if (info?.isDirectory()) file = join(file, 'index.html');
		const found = info?.isDirectory() ? await stat(file).catch(() => null) : info;
		if (!found?.isFile()) {
			log.push({ path, status: 404 });
			res.writeHead(404, { 'content-type': 'text/plain' });
			res.end('not found');
			return;
		}
		log.push({ path, status: 200 });
		res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' });
		createReadStream(file).pipe(res);
	});
	await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
	const { port } = server.address() as AddressInfo;
	return {
		url: `http://127.0.0.1:${port}`,
		log,
		close: () => new Promise((resolve) => server.close(() => resolve()))
	};
}

async function filesBelow(root: string): Promise<string[]> {
	const entries = await readdir(root, { recursive: true, withFileTypes: true });
	return entries
		.filter((entry) => entry.isFile())
		.map((entry) => join(entry.parentPath, entry.name).slice(root.length + 1))
		.sort();
}

const dialogueText = (page: Page) =>
	page.evaluate(() => document.querySelector('.dialogue-text')?.textContent ?? null);

async function openMenuSaves(page: Page) {
	await page.getByRole('button', { name: 'Menu' }).click();
	const menu = page.locator('dialog.game-menu');
	await menu.getByRole('button', { name: 'Save / Load' }).click();
	return menu;
}

describe('web export', () => {
	it('exports a project that unpacks, serves and plays in a browser without the editor', async () => {
		// Export through the button.
		const { page, context, errors } = await session.newPage();
		await page.goto(`${session.baseUrl}/`);
		await page.waitForFunction(() => 'qmReady' in window);
		await page.evaluate(
			([value, target]) => {
				const w = window as unknown as {
					qmExport: { setStory(story: unknown): void; mount(folder: string): void };
					qmSaveAnswer: string;
				};
				w.qmSaveAnswer = '/home/user/Games/ete-1.zip';
				w.qmExport.setStory(value);
				w.qmExport.mount(target as string);
			},
			[story, folder] as const
		);
		await page.getByRole('button', { name: 'Export for Web (HTML5)' }).click();
		const status = page.getByTestId('web-export-status');
		await expect.poll(() => status.textContent()).toMatch(/Export complete!\s*View files/);
		if (shots) await page.screenshot({ path: join(shots, 'web-export-done.png') });
		await page.getByRole('button', { name: 'View files' }).click();
		expect(await page.evaluate(() => (window as unknown as { qmOpened: string[] }).qmOpened)).toEqual([
			'/home/user/Games'
		]);
		expect(errors).toEqual([]);
		await context.close();
		expect(written.map((entry) => entry.path)).toEqual(['/home/user/Games/ete-1.zip']);
		const archive = written[0].file;

		// The archive is sound, and unpacks into the player, game.dat and the used files.
		const tested = await run('unzip', ['-t', archive]);
		expect(tested.stdout).toContain('No errors detected');
		const site = join(work, 'site');
		const game = join(site, 'games', 'ete');
		await mkdir(game, { recursive: true });
		await run('unzip', ['-q', archive, '-d', game]);
		const files = await filesBelow(game);
		expect(files.filter((name) => name.startsWith('game-assets/'))).toEqual(
			Object.keys(projectFiles)
				.map((name) => `game-assets/${name}`)
				.sort()
		);
		expect(files).toEqual(expect.arrayContaining(['index.html', 'game.dat', '_app/env.js']));
		expect(await readFile(join(game, 'game-assets', imageRef))).toEqual(Buffer.from(projectFiles[imageRef]));

		// Served by a plain web server from a sub-folder, it plays.
		const served = await serveFolder(site);
		const browser = await launchChromium();
		try {
			const player = await browser.newContext({ viewport: { width: 960, height: 720 } });
			const play = await player.newPage();
			const pageErrors: string[] = [];
			play.on('pageerror', (error) => pageErrors.push(error.message));
			await play.goto(`${served.url}/games/ete/`);
			await expect.poll(() => dialogueText(play), { timeout: 30_000 }).toBe('Hello there!');

			// The image named "été #1.png" is on screen, its file answered 200.
			const image = play.locator('img.in-game-image');
			await expect
				.poll(() => image.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth))
				.toBe(32);
			const imagePath = `/games/ete/game-assets/${imageRef}`;
			expect(served.log.filter((entry) => entry.path === imagePath)).toContainEqual({
				path: imagePath,
				status: 200
			});
			// The NPC's strip, the tile sheet and the sound were found too; nothing was missing.
			for (const ref of [npcRef, tilesRef, soundRef])
				expect(served.log).toContainEqual({ path: `/games/ete/game-assets/${ref}`, status: 200 });
			// The page links the icons it ships: the browser asks for no icon at the server's root.
			expect(served.log.filter((entry) => entry.status !== 200)).toEqual([]);
			const icons = await play
				.locator('link[rel="icon"]')
				.evaluateAll((links) => links.map((link) => new URL((link as HTMLLinkElement).href).pathname));
			expect(icons.sort()).toEqual(['/games/ete/favicon-16x16.png', '/games/ete/favicon-32x32.png']);
			for (const icon of icons)
				expect((await play.request.get(`${served.url}${icon}`)).status(), icon).toBe(200);
			if (shots) await play.screenshot({ path: join(shots, 'web-export-playing.png') });

			// A choice is taken.
			await play.mouse.click(480, 200);
			await play.keyboard.press('Enter');
			const left = play.locator('button.choice-row', { hasText: 'Left' });
			await left.waitFor();
			// Shown choices take a click only once they have settled on screen.
			await play.locator('.choices-layer[data-taking-answers="true"]').waitFor();
			await left.click();
			await expect.poll(() => dialogueText(play)).toBe('You went left.');
			await play.keyboard.press('Enter');
			await expect.poll(() => dialogueText(play)).toBeNull();

			// A save survives a reload.
			let menu = await openMenuSaves(play);
			await menu.getByPlaceholder('Save name').fill('After the choice');
			await menu.getByTestId('create-save').click();
			await expect.poll(() => menu.locator('[data-slot-id] input').inputValue()).toBe('After the choice');
			await play.reload();
			await expect.poll(() => dialogueText(play), { timeout: 30_000 }).toBe('Hello there!');
			menu = await openMenuSaves(play);
			await expect.poll(() => menu.locator('[data-slot-id] input').inputValue()).toBe('After the choice');
			if (shots) await play.screenshot({ path: join(shots, 'web-export-saves.png') });
			await play.keyboard.press('Escape');

			// A crash leads home to the game's own page, which plays again.
			await play.evaluate(() => {
				setTimeout(() => {
					throw new Error('a crash for the test');
				}, 0);
			});
			const crashed = play.locator('dialog#crashed-modal[open]');
			await crashed.waitFor();
			await crashed.getByRole('button', { name: 'Go back home' }).click();
			await expect.poll(() => new URL(play.url()).pathname).toBe('/games/ete/');
			await expect.poll(() => dialogueText(play), { timeout: 30_000 }).toBe('Hello there!');
			expect(pageErrors.filter((text) => !text.includes('a crash for the test'))).toEqual([]);
			await player.close();
		} finally {
			await browser.close();
			await served.close();
		}
	}, 180_000);
});
