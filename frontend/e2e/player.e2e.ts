import { mkdir, mkdtemp, readFile, rm, stat, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { serialize, setInternalBufferSize } from 'bson';
import JSZip from 'jszip';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { pngFrom } from '../../scripts/lib/pixels.mjs';
import { maxGameDataBytes } from '../model/limits';
import { buildRoot, startSession, type E2eSession } from './browser';

// The standalone player as an export delivers it: the editor's packed player archive unpacked into
// a folder with a game.dat and game-assets/, served from a sub-folder of a plain web server.

const grid = { '0': { '0': 'tileset__grass__0', '1': 'tileset__rock__0' } };

const story = {
	metadata: { storyId: 'player01', schemaVersion: 3 },
	storyName: 'Exported fixture',
	storyDescription: '',
	characters: [],
	animations: [],
	images: [],
	audio: [],
	// The grass sheet is in game-assets/; the rock sheet's file is not.
	terrainTilesets: [
		{ id: 'grass', name: 'grass', tileSize: 16, src: 'game-assets/tls-1-grass.png' },
		{ id: 'rock', name: 'rock', tileSize: 16, src: 'game-assets/tls-2-rock.png' }
	],
	terrains: [],
	mapObjects: [],
	variables: [{ id: 'met', name: 'met', type: 'boolean', defaultValue: false }],
	maps: [
		{
			id: 'field',
			name: 'field',
			tileSize: 16,
			terrainLayers: [{ id: 'ground', name: 'Ground', terrainGrid: grid }],
			mapObjects: [],
			storyEvents: [],
			initialActions: []
		}
	],
	player: { startingMap: 'field', animationSet: {}, portraits: [], dialogueSoundProfiles: [] },
	gameConfig: { width: 320, height: 240, zoom: 1, mode: 'fit', showSplashScreen: true }
};

let folder: string;
let session: E2eSession;

/** Unpacks the player archive into `<folder><path>` with the given game.dat. */
async function exportGame(zip: JSZip, path: string, gameDat: Uint8Array) {
	const target = join(folder, path);
	for (const entry of Object.values(zip.files)) {
		if (entry.dir) continue;
		await mkdir(dirname(join(target, entry.name)), { recursive: true });
		await writeFile(join(target, entry.name), await entry.async('uint8array'));
	}
	await writeFile(join(target, 'game.dat'), gameDat);
	await mkdir(join(target, 'game-assets'), { recursive: true });
	await writeFile(
		join(target, 'game-assets', 'tls-1-grass.png'),
		pngFrom(16, 16, () => [40, 160, 60, 255])
	);
}

beforeAll(async () => {
	folder = await mkdtemp(join(tmpdir(), 'qm-player-'));
	const zip = await JSZip.loadAsync(await readFile(join(buildRoot, 'game-container.zip')));
	const good = serialize(story);
	await exportGame(zip, '/a/b', good);
	await exportGame(zip, '/x/play', good);
	await exportGame(zip, '/broken', new TextEncoder().encode('not a BSON document at all'));
	await exportGame(zip, '/other', serialize({ hello: 'world', maps: 'none' }));
	// A hand-made game: two maps with one id, a canvas no machine allocates, a player that is text.
	const odd = {
		...story,
		maps: [story.maps[0], { ...story.maps[0], name: 'copy' }],
		gameConfig: { ...story.gameConfig, width: 100000, zoom: 1e300, showSplashScreen: false },
		characters: 'nobody'
	};
	await exportGame(zip, '/odd', serialize(odd));
	// A real story one byte over the limit, sent as it is read (no stated length).
	await exportGame(zip, '/huge', new Uint8Array());
	const huge = serialize({ ...story, storyDescription: '' });
	const padding = maxGameDataBytes + 1 - huge.byteLength;
	setInternalBufferSize(maxGameDataBytes + (1 << 20));
	const hugeGame = serialize({ ...story, storyDescription: 'x'.repeat(padding) });
	expect(hugeGame.byteLength).toBe(maxGameDataBytes + 1);
	session = await startSession(folder, async (req, res) => {
		const path = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
		if (path === '/huge/game.dat') {
			res.writeHead(200, { 'content-type': 'application/octet-stream' });
			for (let at = 0; at < hugeGame.byteLength; at += 1 << 20) {
				if (!res.write(hugeGame.subarray(at, at + (1 << 20))))
					await new Promise((resolve) => res.once('drain', resolve));
				if (res.destroyed) return true;
			}
			res.end();
			return true;
		}
		// This host answers the player's route name in the first folder with that folder's page...
		if (path.startsWith('/a/b/standalone-game-container')) {
			res.writeHead(200, { 'content-type': 'text/html' });
			res.end(await readFile(join(folder, 'a/b/index.html')));
			return true;
		}
		// ...and a missing file with 404.
		const file = path.endsWith('/') ? path + 'index.html' : path;
		if (
			await stat(join(folder, file)).then(
				(info) => info.isFile(),
				() => false
			)
		)
			return false;
		res.writeHead(404, { 'content-type': 'text/plain' });
		res.end('not found');
		return true;
	});
});

afterAll(async () => {
	await session?.close();
	if (folder) await rm(folder, { recursive: true, force: true });
});

/** Opens a page, noting whether the intro splash ever appeared. */
async function open(path: string) {
	const opened = await session.newPage();
	await opened.page.addInitScript(() => {
		const seen = { splash: false };
		(window as unknown as { __seen: typeof seen }).__seen = seen;
		new MutationObserver(() => {
			if (document.querySelector('.intro-splash')) seen.splash = true;
		}).observe(document, { childList: true, subtree: true });
	});
	await opened.page.goto(session.baseUrl + path);
	return opened;
}

interface GameWindow {
	game?: {
		scene: { getScenes(active: boolean): { scene: { key: string }; children?: { list: unknown[] } }[] };
		textures: { exists(key: string): boolean };
	};
	__seen: { splash: boolean };
}

/** The key of the active map scene, once the game runs. */
const activeMap = (page: Page) =>
	page.evaluate(() => {
		const game = (window as unknown as GameWindow).game;
		const keys = game?.scene?.getScenes(true).map((s) => s.scene.key) ?? [];
		return keys.find((key) => key === 'field') ?? null;
	});

describe('the packed standalone player', () => {
	it.each([
		['/a/b/', true],
		['/a/b/index.html', true],
		['/x/play/', false]
	])('plays game.dat from %s (intro splash: %s)', async (path, splash) => {
		const { page, errors, context } = await open(path);
		await expect.poll(() => activeMap(page), { timeout: 30_000 }).toBe('field');
		await page.getByRole('button', { name: 'Menu' }).waitFor();
		expect(await page.title()).toBe('Quillmoor');
		expect(await page.evaluate(() => (window as unknown as GameWindow).__seen.splash)).toBe(splash);
		expect(new URL(page.url()).pathname).toBe(path);
		// Only the missing files (the rock sheet, the page's default icon) are reported.
		expect(errors.filter((text) => !text.includes('status of 404'))).toEqual([]);
		await context.close();
	});

	it('draws a tile sheet from game-assets/ and the fallback sheet for one whose file is missing', async () => {
		const { page, context } = await open('/a/b/');
		await expect.poll(() => activeMap(page), { timeout: 30_000 }).toBe('field');
		const layers = await page.evaluate(() => {
			const game = (window as unknown as GameWindow).game!;
			const scene = game.scene.getScenes(true).find((s) => s.scene.key === 'field')!;
			type Layer = { type: string; layer: { name: string }; tileset: { name: string }[] };
			return (scene.children!.list as Layer[])
				.filter((child) => child.type === 'TilemapLayer')
				.map((layer) => [layer.layer.name, layer.tileset[0]?.name])
				.sort();
		});
		// The rock cell draws the fallback tile sheet; the fallback terrain layer is always there.
		expect(layers).toEqual([
			['fallback-terrainground', 'fallback-terrainground'],
			['fallback-tilesetground', 'fallback-tilesetground'],
			['grassground', 'grassground']
		]);
		await page.screenshot({ path: '/tmp/qm-player-play.png' });

		// The in-game menu saves to the browser's local storage.
		await page.getByRole('button', { name: 'Menu' }).click();
		const menu = page.locator('dialog.game-menu');
		await menu.getByRole('button', { name: 'Save / Load' }).click();
		await menu.getByPlaceholder('Save name').fill('At the field');
		await menu.getByTestId('create-save').click();
		await expect.poll(() => menu.locator('[data-slot-id] input').inputValue()).toBe('At the field');
		const index = await page.evaluate(() =>
			JSON.parse(localStorage.getItem('qm-save-index-player01') ?? '[]')
		);
		expect(index).toEqual([expect.stringMatching(/^slot-/)]);
		await page.screenshot({ path: '/tmp/qm-player-menu.png' });
		await context.close();
	});

	it('plays a hand-made game.dat with two maps of one id and a canvas 100000 pixels wide', async () => {
		const { page, errors, context } = await open('/odd/');
		await expect.poll(() => activeMap(page), { timeout: 30_000 }).toBe('field');
		const size = await page.evaluate(() => {
			const game = (window as unknown as { game: { scale: { gameSize: { width: number; height: number } } } })
				.game;
			return [game.scale.gameSize.width, game.scale.gameSize.height];
		});
		expect(size).toEqual([4096, 240]);
		expect(await page.locator('dialog#crashed-modal[open]').count()).toBe(0);
		expect(errors.filter((text) => !text.includes('status of 404'))).toEqual([]);
		await context.close();
	});

	it.each([['/broken/'], ['/other/'], ['/huge/']])(
		'shows the load error for the game.dat of %s',
		async (path) => {
			const { page, context } = await open(path);
			await page.getByText('Error: Could not load game').waitFor();
			expect(await page.locator('canvas').count()).toBe(0);
			await context.close();
		}
	);

	it('sends the editor route name of the player back to the folder of the game', async () => {
		const { page, context } = await open('/a/b/standalone-game-container');
		await expect.poll(() => new URL(page.url()).pathname).toBe('/a/b/');
		await expect.poll(() => activeMap(page), { timeout: 30_000 }).toBe('field');
		await context.close();
	});
});
