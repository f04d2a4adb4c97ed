import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { encodeWav, pngFrom } from '../../scripts/lib/pixels.mjs';
import { startSession, type E2eSession } from './browser';
import { testPageRoot } from './test-pages/roots';
import { jsonFile, serveAssetsFromAnotherOrigin, serveFixtures } from './fixture-files';

// WebGL runs on Chromium's software renderer (SwiftShader); playwright-core already passes
// --enable-unsafe-swiftshader, so the harness needs no flag of its own for it.

const png = pngFrom;
/** A tenth of a second of silence, 8 kHz mono. */
const wav = () => encodeWav(new Array(800).fill(0), 8000);

const assets: Record<string, { type: string; body: Buffer }> = {
	'tls-1-grass.png': {
		type: 'image/png',
		body: png(32, 32, (x) => (x < 16 ? [40, 160, 60, 255] : [200, 180, 90, 255]))
	},
	'ani-1-walk.png': {
		type: 'image/png',
		body: png(32, 16, (x) => (x < 16 ? [255, 0, 0, 255] : [0, 0, 255, 255]))
	},
	'mob-1-torch.png': { type: 'image/png', body: png(16, 8, () => [255, 200, 0, 255]) },
	'aud-1-theme.wav': { type: 'audio/wav', body: wav() }
};

const map = (id: string, extra: object = {}) => ({
	id,
	name: id,
	tileSize: 16,
	terrainLayers: [],
	mapObjects: [],
	initialActions: [{ id: `start-${id}`, type: 'dialogueAction' }],
	storyEvents: [],
	...extra
});

const story = {
	metadata: { storyId: 'e2e00001', schemaVersion: 3 },
	storyName: 'Fixture',
	characters: [],
	animations: [
		{ id: 'walk', name: 'walk', url: 'ani-1-walk.png', frameWidth: 16, frameHeight: 16, frameRate: 0 }
	],
	images: [{ id: 'gone', name: 'gone', url: 'img-1-deleted.png' }],
	audio: [{ id: 'theme', name: 'theme', key: 'aud-1-theme.wav' }],
	terrainTilesets: [{ id: 'grass', name: 'grass', tileSize: 16, src: 'tls-1-grass.png' }],
	terrains: [],
	mapObjects: [
		{
			id: 'torch',
			name: 'torch',
			src: 'mob-1-torch.png',
			type: 'animated',
			collisionBox: null,
			animationConfig: { frameWidth: 8, frameHeight: 8, frameRate: 2 }
		}
	],
	variables: [],
	maps: [map('map-a', { zoom: 2 }), map('map-b')],
	player: { startingMap: 'map-a', animationSet: {}, portraits: [], dialogueSoundProfiles: [] },
	gameConfig: { width: 640, height: 480, zoom: 5, mode: 'envelope', showSplashScreen: false }
};

let session: E2eSession;
let assetServer: Awaited<ReturnType<typeof serveAssetsFromAnotherOrigin>>;
let assetsBase: string;

beforeAll(async () => {
	// Asset files come from another origin, as the desktop shell's asset scheme does.
	assetServer = await serveAssetsFromAnotherOrigin(assets);
	assetsBase = assetServer.base;
	session = await startSession(
		testPageRoot('game-page'),
		serveFixtures({ '/__fixtures/story.json': jsonFile(story) })
	);
});

afterAll(async () => {
	await session?.close();
	await assetServer?.close();
});

interface GameView {
	scenes: string[];
	active: string | null;
	scaleMode: number;
	zoom: number;
	canvases: number;
}

/** Opens the test game page under a path and waits for the start map's scene. */
async function openGame(path: string, query: Record<string, string> = {}) {
	const opened = await session.newPage();
	const { page } = opened;
	// Keep every WebGL context the page makes, to see which of them are released.
	await page.addInitScript(() => {
		const contexts: WebGLRenderingContext[] = [];
		(window as unknown as { __contexts: typeof contexts }).__contexts = contexts;
		const getContext = HTMLCanvasElement.prototype.getContext;
		HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement, ...args: unknown[]) {
			const context = (getContext as (...a: unknown[]) => unknown).apply(this, args);
			if (context instanceof WebGLRenderingContext) contexts.push(context);
			return context;
		} as typeof getContext;
	});
	const warnings: string[] = [];
	const dialogs: string[] = [];
	if (process.env.QM_E2E_DEBUG) page.on('console', (m) => console.log('CONSOLE', m.type(), m.text()));
	if (process.env.QM_E2E_DEBUG) page.on('pageerror', (e) => console.log('PAGEERR', e.stack));
	page.on('console', (message) => {
		if (message.type() === 'warning') warnings.push(message.text());
	});
	page.on('dialog', (dialog) => {
		dialogs.push(dialog.message());
		void dialog.dismiss();
	});
	const search = new URLSearchParams({ story: '/__fixtures/story.json', assets: assetsBase, ...query });
	await page.goto(`${session.baseUrl}${path}?${search}`);
	await page.waitForFunction(() => window.__e2e?.activeScene()?.sceneCreated === true, null, {
		timeout: 20_000
	});
	return { ...opened, warnings, dialogs };
}

function view(page: Page): Promise<GameView> {
	return page.evaluate(() => {
		const game = window.game!;
		const scene = window.__e2e!.activeScene();
		return {
			scenes: game.scene.getScenes(false).map((s) => s.scene.key),
			active: scene?.scene.key ?? null,
			scaleMode: game.scale.scaleMode,
			zoom: scene?.cameras.main.zoom ?? NaN,
			canvases: document.querySelectorAll('#game canvas:not(#grid-overlay-canvas)').length
		};
	});
}

const RESIZE = 5;
const ENVELOP = 4;

describe('game runtime in the browser', () => {
	it('plays the fixture story: scenes, textures across origins, zoom, scale mode, map switches', async () => {
		const { page, context, errors, warnings, dialogs } = await openGame('/play');
		const shown = await view(page);
		expect(shown.scenes).toEqual(expect.arrayContaining(['loading-scene', 'UIScene', 'map-a', 'map-b']));
		expect(shown).toMatchObject({ active: 'map-a', scaleMode: RESIZE, zoom: 2, canvases: 1 });
		expect(await page.evaluate(() => window.game!.renderer.type)).toBe(2); // WebGL

		const loaded = await page.evaluate(() => {
			const game = window.game!;
			// Reading a pixel back draws the image on a 2D canvas: it throws for a tainted image.
			const pixel = game.textures.getPixel(20, 4, 'grass');
			return {
				pixel: pixel && [pixel.red, pixel.green, pixel.blue],
				textures: [
					'walkframes',
					'torch_frames',
					'actor-fallback-idleframes',
					'fallback-terrain',
					'fallback-tileset',
					'FloatingIndicator',
					'image-placeholder',
					'gone'
				].map((key) => game.textures.exists(key)),
				frames: game.textures.get('torch_frames').frameTotal - 1,
				walk: game.anims.get('walk') && [
					game.anims.get('walk').frames.length,
					game.anims.get('walk').frameRate
				],
				sound: game.sound.get('theme')?.key ?? null,
				music: (game.musicManager.setBgMusic({ audioId: 'theme' }), game.musicManager.activeBgMusicId)
			};
		});
		expect(loaded).toEqual({
			pixel: [200, 180, 90],
			textures: [true, true, true, true, true, true, true, false],
			frames: 2,
			walk: [2, 4],
			sound: 'theme',
			music: 'theme'
		});
		// The deleted image is a warning, never a crash.
		expect(warnings.some((text) => text.includes('Could not load') && text.includes('gone'))).toBe(true);

		// A → B → A: each map plays its start once; waking a scene replays nothing.
		await page.evaluate(async () => {
			await window.__e2e!.switchMap('map-b');
			await window.__e2e!.switchMap('map-a');
		});
		expect(await page.evaluate(() => window.__e2e!.initialActionRuns)).toEqual({ 'map-a': 1, 'map-b': 1 });
		expect((await view(page)).zoom).toBe(2);
		const b = await page.evaluate(
			() =>
				(window.game!.scene.getScene('map-b') as unknown as { cameras: { main: { zoom: number } } }).cameras
					.main.zoom
		);
		expect(b).toBe(5);

		// In play the player takes the keys.
		const x0 = await page.evaluate(() => window.__e2e!.activeScene()!.player.x);
		await page.keyboard.down('ArrowRight');
		await expect
			.poll(() => page.evaluate(() => window.__e2e!.activeScene()!.player.x), { timeout: 5_000 })
			.toBeGreaterThan(x0);
		await page.keyboard.up('ArrowRight');

		await page.screenshot({ path: '/tmp/qm-game-play.png' });
		expect(dialogs).toEqual([]);
		// The framework itself logs the undecodable file as an error; nothing else may.
		expect(errors.filter((text) => !text.startsWith('Failed to process file'))).toEqual([]);
		await context.close();
	});

	it('in the editor covers its view and zooms by mapZoom (never below 0.25)', async () => {
		for (const [mapZoom, zoom] of [
			['1.5', 3],
			['0.1', 0.25]
		] as const) {
			const { page, context } = await openGame('', { mapZoom });
			expect(await view(page)).toMatchObject({ active: 'map-a', scaleMode: ENVELOP, zoom });
			expect(await page.evaluate(() => window.__e2e!.initialActionRuns)).toEqual({});
			await context.close();
		}
	});

	it('in the game preview the player stands still, while in play the same key walks', async () => {
		const held = async (path: string) => {
			const { page, context } = await openGame(path);
			const x = () => page.evaluate(() => window.__e2e!.activeScene()!.player.x);
			const x0 = await x();
			await page.keyboard.down('ArrowRight');
			// Long enough for a dozen frames, in which a player under play control moves.
			await page.waitForTimeout(500);
			await page.keyboard.up('ArrowRight');
			const moved = (await x()) - x0;
			await context.close();
			return moved;
		};
		expect(await held('/settings')).toBe(0);
		expect(await held('/play')).toBeGreaterThan(0);
	});

	it('twenty restarts leave one game, one canvas and no lost WebGL context', async () => {
		const { page, context, warnings, errors } = await openGame('');
		const restarts = await page.evaluate(async () => {
			const probe = window.__e2e!;
			const all = [];
			// Back to back, and overlapping: a restart asked for meanwhile runs once afterwards.
			for (let i = 0; i < 10; i++) await probe.restartGame('map-b');
			for (let i = 0; i < 10; i++) all.push(probe.restartGame(i % 2 ? 'map-a' : 'map-b'));
			await Promise.all(all);
			return document.getElementById('game')!.style.visibility;
		});
		expect(restarts).toBe('visible');
		// Every replaced game gave its context back: alive are only the framework's feature probe
		// (the first context) and the running game's (the last); eleven or more games were made.
		const lost = () =>
			page.evaluate(() =>
				(window as unknown as { __contexts: WebGLRenderingContext[] }).__contexts.map((c) =>
					c.isContextLost()
				)
			);
		await expect
			.poll(async () => (await lost()).filter((isLost) => !isLost).length, { timeout: 5_000 })
			.toBe(2);
		const states = await lost();
		expect(states.length).toBeGreaterThanOrEqual(13);
		expect([states[0], states.at(-1)]).toEqual([false, false]);
		const shown = await view(page);
		expect(shown).toMatchObject({ active: 'map-a', canvases: 1 });
		expect(warnings.filter((text) => /context/i.test(text))).toEqual([]);
		expect(errors.filter((text) => /context/i.test(text))).toEqual([]);
		await page.screenshot({ path: '/tmp/qm-game-editor.png' });
		await context.close();
	});
});
