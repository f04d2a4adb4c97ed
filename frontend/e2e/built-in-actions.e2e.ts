import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { encodeWav, pngFrom } from '../../scripts/lib/pixels.mjs';
import { startSession, type E2eSession } from './browser';
import { testPageRoot } from './test-pages/roots';
import { jsonFile, serveAssetsFromAnotherOrigin, serveFixtures } from './fixture-files';

// A story whose start list plays the built-in actions for real: it spawns a guard, walks it along
// a route and then to a point, shows an image, plays a sound, notes that it got there and changes
// the map; the action after the map change must never run.

/** A quarter of a second of a quiet tone, 8 kHz mono. */
const chime = encodeWav(
	Array.from({ length: 2000 }, (_, i) => Math.round(Math.sin(i / 4) * 2000)),
	8000
);

const assets: Record<string, { type: string; body: Buffer }> = {
	'aud-1-chime.wav': { type: 'audio/wav', body: chime },
	'img-1-sky.png': { type: 'image/png', body: pngFrom(8, 8, () => [90, 160, 255, 255]) }
};

const fallbackSet = {
	up: 'actor-fallback-up',
	down: 'actor-fallback-down',
	left: 'actor-fallback-left',
	right: 'actor-fallback-right',
	idleUp: 'actor-fallback-idle',
	idleDown: 'actor-fallback-idle',
	idleLeft: 'actor-fallback-idle',
	idleRight: 'actor-fallback-idle'
};

const setFlag = (id: string, variableId: string) => ({
	id,
	name: 'Set variable',
	type: 'setVariableAction',
	variableId,
	value: { type: 'constant', value: true }
});

const map = (id: string, initialActions: object[]) => ({
	id,
	name: id,
	tileSize: 16,
	terrainLayers: [],
	mapObjects: [],
	storyEvents: [],
	initialActions
});

const story = {
	metadata: { storyId: 'e2eacts1', schemaVersion: 3 },
	storyName: 'Built-in actions fixture',
	characters: [{ id: 'guard', name: 'Guard', key: 'guard', description: '', animationSet: fallbackSet }],
	animations: [],
	images: [{ id: 'sky', name: 'sky', url: 'img-1-sky.png' }],
	audio: [{ id: 'chime', name: 'chime', key: 'aud-1-chime.wav' }],
	terrainTilesets: [],
	terrains: [],
	mapObjects: [],
	variables: [
		{ id: 'reached', name: 'reached', type: 'boolean', defaultValue: false },
		{ id: 'after', name: 'after', type: 'boolean', defaultValue: false }
	],
	maps: [
		map('meadow', [
			{
				id: 'spawn',
				name: 'Spawn NPC',
				type: 'spawnNPCAction',
				characterId: 'guard',
				inGameCharacterId: 'g1',
				position: { x: 40, y: 40 },
				faceDirection: 'down'
			},
			{
				id: 'route',
				name: 'Set NPC movement route',
				type: 'setNpcMovementRouteAction',
				inGameCharacterId: 'g1',
				mode: 'start',
				path: [
					{ x: 70, y: 40 },
					{ x: 70, y: 70 }
				],
				repeat: false,
				speedMultiplier: 2,
				waitForCompletion: true
			},
			{
				id: 'walk',
				name: 'Move NPC',
				type: 'moveNpcAction',
				inGameCharacterId: 'g1',
				position: { x: 100.5, y: 70 },
				instant: false,
				speedMultiplier: 2,
				waitForCompletion: true,
				faceDirection: 'left'
			},
			{
				id: 'show',
				name: 'Show Image',
				type: 'showImageAction',
				imageId: 'sky',
				imageProperties: {
					inGameImageId: 'sky-1',
					position: { x: 25, y: 75 },
					scale: { x: 0, y: 2 },
					opacity: 0,
					rotation: 0
				}
			},
			{ id: 'sound', name: 'Play sound', type: 'playSoundAction', audioId: 'chime', waitForCompletion: true },
			setFlag('reached', 'reached'),
			{
				id: 'go',
				name: 'Change active map',
				type: 'changeActiveMapAction',
				destination: { mapId: 'village', position: { x: 48.4, y: 32 } }
			},
			setFlag('after', 'after')
		]),
		map('village', [])
	],
	player: { startingMap: 'meadow', animationSet: fallbackSet, portraits: [], dialogueSoundProfiles: [] },
	gameConfig: { width: 320, height: 240, zoom: 1, mode: 'fit', showSplashScreen: false }
};

let session: E2eSession;
let assetServer: Awaited<ReturnType<typeof serveAssetsFromAnotherOrigin>>;
let assetsBase: string;

beforeAll(async () => {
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

async function openGame() {
	const opened = await session.newPage();
	const { page } = opened;
	const played: string[] = [];
	page.on('console', (message) => {
		if (process.env.QM_E2E_DEBUG) console.log('CONSOLE', message.type(), message.text());
		const text = message.text();
		if (text.startsWith('Playing action:')) played.push(text.slice('Playing action: '.length));
	});
	const search = new URLSearchParams({ story: '/__fixtures/story.json', assets: assetsBase });
	await page.goto(`${session.baseUrl}/play?${search}`);
	await page.waitForFunction(() => window.__e2e?.activeScene()?.sceneCreated === true, null, {
		timeout: 20_000
	});
	// A click lets the page's audio start, as a player's first input does.
	await page.mouse.click(10, 10);
	// What the chime does, and whether the list had gone on when it ended.
	await page.evaluate(() => {
		const log: string[] = [];
		(window as unknown as { chime: string[] }).chime = log;
		const sound = window.game!.sound.get('chime');
		sound.on('play', () => log.push('play'));
		sound.on('complete', () => log.push(`complete, reached ${window.game!.variables.get('reached')?.value}`));
	});
	return { ...opened, played };
}

function finalState(page: Page) {
	return page.evaluate(() => {
		const probe = window.__e2e!;
		const meadow = probe.sceneOf('meadow')!;
		const village = probe.activeScene()!;
		const npc = meadow.NPCs[0] as unknown as {
			x: number;
			y: number;
			speed: number;
			inGameCharacterId: string;
		};
		const variables = window.game!.variables;
		return {
			active: village.scene.key,
			player: { x: village.player.x, y: village.player.y },
			npc: { id: npc.inGameCharacterId, x: npc.x, y: npc.y, speed: npc.speed },
			snapshot: probe.snapshot('meadow')?.spawnedNPCs,
			image: probe.imagesShown['sky-1'],
			shownList: probe.inGameImages(),
			reached: variables.get('reached')?.value,
			after: variables.get('after')?.value,
			running: probe.actionsRunning(),
			chime: (window as unknown as { chime: string[] }).chime
		};
	});
}

describe('built-in actions in a running game', () => {
	it('a start list spawns and walks an NPC, shows an image, plays a sound and changes the map; the rest of the list is dropped', async () => {
		const { page, context, errors, played } = await openGame();
		try {
			await page.waitForFunction(() => window.__e2e!.activeScene()?.scene.key === 'village', null, {
				timeout: 30_000
			});
			await page.waitForFunction(() => window.__e2e!.actionsRunning() === false, null, { timeout: 10_000 });
			const state = await finalState(page);

			expect(state.active).toBe('village');
			expect(state.player).toEqual({ x: 48.4, y: 32 });
			// The route ends near its last point, then the walk puts the guard exactly on its point and
			// gives back the route's doubled speed, which stays.
			expect(state.npc).toEqual({ id: 'g1', x: 100.5, y: 70, speed: 140 });
			expect(state.snapshot).toEqual([{ inGameCharacterId: 'g1', characterId: 'guard', x: 100.5, y: 70 }]);
			expect(state.image).toMatchObject({
				imageAssetId: 'sky',
				position: { x: 25, y: 75 },
				scale: { x: 0.1, y: 2 },
				opacity: 0,
				rotation: 0
			});
			expect(state.shownList).toEqual([{ id: 'sky-1', imageAssetId: 'sky', fromActionId: 'show' }]);
			expect(state.chime).toEqual(['play', 'complete, reached false']);
			expect(state.reached).toBe(true);
			expect(state.after).toBe(false);
			expect(played).toEqual([
				'Spawn NPC',
				'Set NPC movement route',
				'Move NPC',
				'Show Image',
				'Play sound',
				'Set variable',
				'Change active map'
			]);
			expect(errors).toEqual([]);

			// What the player sees: the village, lit again after the fade.
			await page.waitForFunction(() => {
				const camera = window.__e2e!.activeScene()!.cameras.main;
				return (
					!camera.fadeEffect.isRunning && (camera.fadeEffect as unknown as { alpha: number }).alpha === 0
				);
			});
			// The player shows on the rendered frame: lit pixels where a faded-out view has none.
			const litPixels = await page.evaluate(
				() =>
					new Promise<number>((resolve) => {
						window.game!.renderer.snapshot((image) => {
							const frame = image as HTMLImageElement;
							const canvas = document.createElement('canvas');
							canvas.width = frame.width;
							canvas.height = frame.height;
							const context = canvas.getContext('2d')!;
							context.drawImage(frame, 0, 0);
							const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
							let lit = 0;
							for (let i = 0; i < data.length; i += 4) if (data[i] + data[i + 1] + data[i + 2] > 60) lit++;
							resolve(lit);
						});
					})
			);
			expect(litPixels).toBeGreaterThan(20);
			const shots = process.env.QM_SCREENSHOTS;
			if (shots) await page.screenshot({ path: `${shots}/built-in-actions-village.png` });
		} finally {
			await context.close();
		}
	});

	it('a one-shot animation cut short still ends its action; the camera pans out and back and fades', async () => {
		const { page, context, errors } = await openGame();
		try {
			await page.waitForFunction(() => window.__e2e!.activeScene()?.scene.key === 'village', null, {
				timeout: 30_000
			});
			await page.waitForFunction(() => window.__e2e!.actionsRunning() === false, null, { timeout: 10_000 });
			const outcome = await page.evaluate(async () => {
				type Sprite = {
					play(config: object): unknown;
					anims: { stop(): unknown; currentAnim: { key: string } | null };
				};
				const scene = window.__e2e!.activeScene()!;
				const runner = scene.storyRunner as unknown as {
					playAction(action: object): Promise<unknown>;
				};
				const pause = () => new Promise((resolve) => setTimeout(resolve, 100));
				// Everything queued so far, promise reactions included, has run.
				const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
				const loop = scene.game.loop;
				/**
				 * Starts a waiting one-shot and cuts it short with the game's loop held, so no frame can
				 * finish it on its own: tells whether it was playing and had not ended before the cut, and
				 * whether the cut alone ended it.
				 */
				const cut = async (action: object, sprite: () => Sprite, cutShort: () => unknown) => {
					let ended = false;
					loop.sleep();
					try {
						void runner
							.playAction({ id: 'anim', name: 'animation', waitForCompletion: true, ...action })
							.then(() => (ended = true));
						await settle();
						const playing = sprite().anims.currentAnim?.key ?? null;
						const before = ended;
						await cutShort();
						await settle();
						return { playing, before, ended };
					} finally {
						loop.wake();
					}
				};
				await runner.playAction({
					id: 'spawn-2',
					name: 'Spawn NPC',
					type: 'spawnNPCAction',
					characterId: 'guard',
					inGameCharacterId: 'g2',
					position: { x: 10, y: 10 }
				});
				const npc = () => scene.NPCs.find((entry) => entry.inGameCharacterId === 'g2') as unknown as Sprite;
				const npcAnimation = {
					type: 'playNpcAnimationAction',
					animation: { inGameCharacterId: 'g2', animationId: 'actor-fallback-up' }
				};
				const player = scene.player as unknown as Sprite;
				return {
					replaced: await cut(npcAnimation, npc, () =>
						npc().play({ key: 'actor-fallback-left', repeat: -1 })
					),
					stopped: await cut(
						{ type: 'playPlayerAnimationAction', animationId: 'actor-fallback-down' },
						() => player,
						() => player.anims.stop()
					),
					despawned: await cut(npcAnimation, npc, () =>
						runner.playAction({
							id: 'gone',
							name: 'Despawn NPC',
							type: 'despawnNpcAction',
							inGameCharacterId: 'g2'
						})
					),
					npcs: scene.NPCs.length,
					camera: await (async () => {
						const camera = scene.cameras.main;
						const start = { x: camera.midPoint.x, y: camera.midPoint.y };
						let farthest = 0;
						const watch = setInterval(() => (farthest = Math.max(farthest, camera.midPoint.x - start.x)), 10);
						const began = performance.now();
						await runner.playAction({
							id: 'pan',
							name: 'Move camera',
							type: 'moveCameraAction',
							path: [{ x: start.x + 60, y: start.y }],
							duration: 600
						});
						const took = performance.now() - began;
						clearInterval(watch);
						return { farthest, slow: took >= 550, back: Math.abs(camera.midPoint.x - start.x) < 1 };
					})(),
					fade: await (async () => {
						const fade = scene.cameras.main.fadeEffect as unknown as { alpha: number };
						const play = (direction: string) =>
							runner.playAction({
								id: 'fade',
								name: 'Fade',
								type: 'fadeTransitionAction',
								fade: direction,
								fadeDuration: 150
							});
						await play('out');
						await pause();
						const out = fade.alpha;
						await play('in');
						await pause();
						return [out, fade.alpha];
					})()
				};
			});
			expect(outcome).toEqual({
				replaced: { playing: 'actor-fallback-up', before: false, ended: true },
				stopped: { playing: 'actor-fallback-down', before: false, ended: true },
				despawned: { playing: 'actor-fallback-up', before: false, ended: true },
				npcs: 0,
				camera: { farthest: expect.any(Number), slow: true, back: true },
				fade: [1, 0]
			});
			// The pan went out along its path before it came back.
			expect(outcome.camera.farthest).toBeGreaterThan(30);
			expect(errors).toEqual([]);
		} finally {
			await context.close();
		}
	});
});
