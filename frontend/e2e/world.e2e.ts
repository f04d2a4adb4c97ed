import type { Page } from 'playwright-core';
import { writeFileSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startSession, type E2eSession } from './browser';
import { testPageRoot } from './test-pages/roots';
import type { RuntimeHarness } from './world-page/harness';

let session: E2eSession;
beforeAll(async () => {
	session = await startSession(testPageRoot('world-page'));
});
afterAll(async () => {
	await session?.close();
});

type Harness = RuntimeHarness;
declare const qmHarness: Harness;

const cells = (entries: [number, number, string][]) => {
	const grid: Record<string, Record<string, string>> = {};
	for (const [x, y, value] of entries) (grid[x] ??= {})[y] = value;
	return grid;
};

function groundCells(): [number, number, string][] {
	const list: [number, number, string][] = [];
	for (let x = -6; x <= 1; x++)
		for (let y = -4; y <= 3; y++) if (!(x === -3 && y === 0)) list.push([x, y, 'grass']);
	for (let x = 2; x <= 6; x++) for (let y = -1; y <= 1; y++) list.push([x, y, 'water']);
	list.push([5, 4, 'grass'], [-8, -6, 'water'], [-7, -5, 'water'], [8, 6, 'grass']);
	return list;
}

/** Tilesets and autotiles drawn by the page; "broken" points at a file that does not exist. */
const fixture = {
	gameConfig: { width: 320, height: 240, zoom: 1, mode: 'fit', showSplashScreen: false },
	terrainTilesets: [
		{ id: 'ts', name: 'Tiles', tileSize: 16, src: '@tileset' },
		{ id: 'broken', name: 'Broken', tileSize: 16, src: '/no-such-tileset.png' }
	],
	terrains: [
		{
			id: 'grass',
			name: 'Grass',
			tileSize: 16,
			terrainSrc: '',
			autoTilesetSrc: '@grass',
			terrainMode: 'wang'
		},
		{
			id: 'water',
			name: 'Water',
			tileSize: 16,
			terrainSrc: '',
			autoTilesetSrc: '@water',
			terrainMode: 'wang'
		}
	],
	mapObjects: [
		{
			id: 'crate',
			name: 'Crate',
			src: '@crate',
			type: 'static',
			collisionBox: { x: 2, y: 10, width: 20, height: 12 }
		}
	],
	maps: [
		{
			id: 'm1',
			name: 'Map',
			tileSize: 16,
			terrainLayers: [
				{
					id: 'details',
					name: 'Details',
					terrainGrid: cells([
						[-2, -1, 'tileset__ts__1'],
						[0, -3, 'tileset__ts__100002'],
						[3, 2, 'tileset__gone__0'],
						[4, 2, 'tileset__broken__1'],
						[-4, 2, 'lost-terrain']
					])
				},
				{ id: 'ground', name: 'Ground', terrainGrid: cells(groundCells()) }
			],
			mapObjects: [
				{ id: 'p1', mapObjectId: 'crate', position: { x: 120, y: 90 } },
				{ id: 'p2', mapObjectId: 'deleted-definition', position: { x: 60, y: 60 } }
			],
			initialActions: [],
			storyEvents: []
		},
		{
			id: 'flat',
			name: 'Flat',
			tileSize: 0,
			terrainLayers: [{ id: 'l', name: 'L', terrainGrid: cells([[0, 0, 'grass']]) }],
			mapObjects: [],
			initialActions: [],
			storyEvents: []
		}
	]
};

async function openGame(
	story: object = fixture
): Promise<{ page: Page; errors: () => string[]; close: () => Promise<void> }> {
	const { page, errors, context } = await session.newPage();
	await page.goto(session.baseUrl + '/play');
	await page.waitForFunction(() => 'qmHarness' in window);
	await page.evaluate((story) => qmHarness.start(story as never), story);
	// The "broken" tileset's file is missing on purpose; its load error is expected.
	const unexpected = () => errors.filter((error) => !/image broken/.test(error));
	return { page, errors: unexpected, close: () => context.close() };
}

const frames = (page: Page, n = 4) =>
	page.evaluate(
		(count) =>
			new Promise<void>((resolve) => {
				let left = count;
				const step = () => (--left <= 0 ? resolve() : requestAnimationFrame(step));
				requestAnimationFrame(step);
			}),
		n
	);

describe('terrain on screen', () => {
	it('draws tileset tiles and autotiles exactly as the tile grids say, and paints like a rebuild', async () => {
		const { page, errors, close } = await openGame();
		const first = await page.evaluate(() => qmHarness.compareTerrain());
		writeFileSync('/tmp/qm-terrain-drawn.png', Buffer.from(first.drawn.split(',')[1], 'base64'));
		writeFileSync('/tmp/qm-terrain-expected.png', Buffer.from(first.expected.split(',')[1], 'base64'));
		expect(first.differing).toBe(0);

		// Missing tileset, failed texture and missing terrain: fallback tile 33 and the fallback terrain.
		const details = await page.evaluate(() => {
			const tiles = qmHarness.tiles('details');
			const at = (name: string, x: number, y: number) => tiles[name]?.[`${x},${y}`];
			return {
				names: Object.keys(tiles).sort(),
				gone: at('fallback-tilesetdetails', 3, 2),
				broken: at('fallback-tilesetdetails', 4, 2),
				tile: at('tsdetails', 0, -3),
				lost: at('fallback-terraindetails', -4, 2)
			};
		});
		expect(details).toEqual({
			names: ['fallback-terraindetails', 'fallback-tilesetdetails', 'tsdetails'],
			gone: 33,
			broken: 33,
			tile: 5, // column 2, row 1 of a 3-column sheet
			lost: 36
		});

		// Paint inside the extent: the same tilemap is updated in place, and equals a rebuild.
		const painted = await page.evaluate(() => {
			const before = qmHarness.scene().tilemapLayers.ground;
			const strokes: [number, number, string][] = [
				[-3, 0, 'grass'],
				[-3, 0, 'water'],
				[0, 0, 'water'],
				[-1, -1, 'lost-terrain'],
				[3, 0, 'grass'],
				[-4, -2, 'water']
			];
			for (const [x, y, value] of strokes) qmHarness.paint('ground', x, y, value);
			const inPlace = qmHarness.scene().tilemapLayers.ground === before;
			const afterPaint = qmHarness.tiles('ground');
			qmHarness.rebuild('ground');
			return { inPlace, afterPaint, afterRebuild: qmHarness.tiles('ground') };
		});
		expect(painted.inPlace).toBe(true);
		expect(painted.afterPaint).toEqual(painted.afterRebuild);
		expect(Object.keys(painted.afterPaint)).toContain('fallback-terrainground');

		// A cell outside the tilemap builds it again, with room around: the next cells further out,
		// a tileset tile and an erase on the edge are then drawn in place; the picture still matches.
		const grown = await page.evaluate(async () => {
			const before = qmHarness.scene().tilemapLayers.ground;
			qmHarness.paint('ground', 9, 0, 'grass');
			const rebuilt = qmHarness.scene().tilemapLayers.ground;
			qmHarness.paint('ground', 10, 0, 'grass');
			qmHarness.paint('ground', 11, 1, 'tileset__ts__1');
			qmHarness.paint('ground', 0, 0, null);
			const afterPaint = qmHarness.tiles('ground');
			const inPlace = qmHarness.scene().tilemapLayers.ground === rebuilt;
			qmHarness.rebuild('ground');
			return {
				rebuilt: rebuilt !== before,
				inPlace,
				afterPaint,
				afterRebuild: qmHarness.tiles('ground'),
				width: qmHarness.extent('ground').mapWidth
			};
		});
		expect(grown).toMatchObject({ rebuilt: true, inPlace: true, width: 20 });
		expect(grown.afterPaint).toEqual(grown.afterRebuild);
		expect((await page.evaluate(() => qmHarness.compareTerrain())).differing).toBe(0);
		expect(errors()).toEqual([]);
		await close();
	});

	it('keeps a hidden layer hidden after a rebuild and after painting a new terrain into it', async () => {
		const { page, close } = await openGame();
		const visibility = await page.evaluate(() => {
			const scene = qmHarness.scene();
			const shown = () => scene.tilemapLayers.details.layers.map((l) => l.tilemapLayer.visible);
			scene.setLayerVisibility('details', false);
			qmHarness.rebuild('details');
			const afterRebuild = shown();
			// Water has no tile layer in "details" yet; painting it there in place adds one.
			for (let x = -1; x <= 3; x++)
				for (let y = -2; y <= 2; y++) if (x !== 1 || y !== 0) qmHarness.paint('details', x, y, 'grass');
			qmHarness.rebuild('details');
			qmHarness.paint('details', 1, 0, 'water');
			return { afterRebuild, afterPaint: shown(), layers: Object.keys(qmHarness.tiles('details')) };
		});
		expect(visibility.afterRebuild.length).toBeGreaterThan(0);
		expect(visibility.afterRebuild.every((v) => v === false)).toBe(true);
		expect(visibility.layers).toContain('waterdetails');
		expect(visibility.afterPaint.every((v) => v === false)).toBe(true);
		await close();
	});

	it('draws nothing (and does not fail) on a map whose tile size is 0', async () => {
		const { page, errors, close } = await openGame();
		const result = await page.evaluate(async () => {
			await qmHarness.switchMap('flat');
			return Object.keys(qmHarness.scene().tilemapLayers);
		});
		expect(result).toEqual([]);
		expect(errors()).toEqual([]);
		await close();
	});
});

describe('player, NPCs and map objects', () => {
	it('walks with the keys and the joystick at the same speed in every direction', async () => {
		const { page, errors, close } = await openGame();
		await page.mouse.click(160, 120);
		const velocity = () => page.evaluate(() => ({ ...qmHarness.scene().player.body!.velocity }));
		const diagonal = 80 / Math.SQRT2;

		await page.keyboard.down('w');
		await page.keyboard.down('d');
		await frames(page);
		const wd = await velocity();
		expect(wd.x).toBeCloseTo(diagonal, 3);
		expect(wd.y).toBeCloseTo(-diagonal, 3);
		await page.keyboard.up('d');
		await page.keyboard.down('s');
		await frames(page);
		expect(await velocity()).toEqual({ x: 0, y: 0 });
		await page.keyboard.up('w');
		await page.keyboard.up('s');

		await page.evaluate(() => qmHarness.joystick.set({ top: false, bottom: true, left: true, right: false }));
		await frames(page);
		const joystick = await velocity();
		expect(joystick.x).toBeCloseTo(-diagonal, 3);
		expect(joystick.y).toBeCloseTo(diagonal, 3);
		await page.evaluate(() => qmHarness.joystick.reset());
		await frames(page);
		expect(await velocity()).toEqual({ x: 0, y: 0 });
		expect(errors()).toEqual([]);
		await close();
	});

	it('lets go of the joystick store when its game is destroyed', async () => {
		const { page, close } = await openGame();
		const reads = await page.evaluate(async () => {
			const player = qmHarness.scene().player as unknown as { joystick: { top: boolean } };
			qmHarness.joystick.set({ top: true, bottom: false, left: false, right: false });
			const whileRunning = player.joystick.top;
			qmHarness.joystick.reset();
			qmHarness.scene().game.destroy(true);
			await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
			qmHarness.joystick.set({ top: true, bottom: false, left: false, right: false });
			const afterDestroy = player.joystick.top;
			qmHarness.joystick.reset();
			return [whileRunning, afterDestroy];
		});
		expect(reads).toEqual([true, false]);
		await close();
	});

	it('does not interact on the release of the key that closed a dialogue; the next press does', async () => {
		const { page, close } = await openGame();
		await page.mouse.click(160, 120);
		await page.evaluate(() => {
			(window as never as { interacts: () => number }).interacts = qmHarness.countInteracts();
			qmHarness.scene().playingDialogue = true;
		});
		const interacts = () => page.evaluate(() => (window as never as { interacts: () => number }).interacts());
		await page.keyboard.down('z');
		await frames(page, 2);
		await page.evaluate(() => (qmHarness.scene().playingDialogue = false)); // the press closed it
		await page.keyboard.up('z');
		await frames(page, 2);
		expect(await interacts()).toBe(0);
		await page.keyboard.press('z');
		await frames(page, 2);
		expect(await interacts()).toBe(1);
		await page.keyboard.press('Enter');
		await frames(page, 2);
		expect(await interacts()).toBe(2);
		await close();
	});

	it('spawns map objects with their collision boxes and leaves out placements without a definition', async () => {
		const { page, close } = await openGame();
		const result = await page.evaluate(() => {
			const objects = qmHarness.mapObjects();
			const body = objects[0]?.body;
			return {
				spawned: objects.map((o) => o.inGameMapObjectId),
				placements: qmHarness.scene().map.mapObjects.map((p) => p.id),
				body: body && { x: body.x, y: body.y, width: body.width, height: body.height },
				depth: objects[0]?.depth
			};
		});
		// The 32 x 32 crate centred at (120, 90): its top-left is (104, 74).
		expect(result).toEqual({
			spawned: ['p1'],
			placements: ['p1', 'p2'],
			body: { x: 106, y: 84, width: 20, height: 12 },
			depth: 106
		});
		await close();
	});

	it('completes an NPC patrol without repeat exactly once, on its last waypoint', async () => {
		const { page, errors, close } = await openGame();
		const result = await page.evaluate(async () => {
			const scene = qmHarness.scene();
			const npc = new qmHarness.NpcSprite(scene, 0, 0, 'npc-1');
			let completions = 0;
			npc.startPatrol(
				[
					{ x: 20, y: 0 },
					{ x: 20, y: 20 }
				],
				{ repeat: false, onComplete: () => completions++ }
			);
			const began = performance.now();
			while (completions === 0 && performance.now() - began < 5000)
				await new Promise((r) => setTimeout(r, 20));
			const at = { x: npc.x, y: npc.y };
			await new Promise((r) => setTimeout(r, 300));
			npc.stopPatrol();
			npc.destroy();
			return { completions, at, elapsed: performance.now() - began };
		});
		expect(result.completions).toBe(1);
		expect(Math.hypot(result.at.x - 20, result.at.y - 20)).toBeLessThanOrEqual(2);
		expect(errors()).toEqual([]);
		await close();
	});

	it('ends walks that could never arrive at once, and completes a replaced patrol once', async () => {
		const { page, errors, close } = await openGame();
		const result = await page.evaluate(async () => {
			const scene = qmHarness.scene();
			const player = scene.player as unknown as {
				x: number;
				y: number;
				isScriptedMovement: boolean;
				walkToPosition(target: { x: number; y: number }, multiplier?: number): Promise<void>;
			};
			const log: string[] = [];
			// A speed multiplier of 0 (or below) ends the walk on its target at once.
			const stalled = player.walkToPosition({ x: 30, y: -10 }, 0).then(() => log.push('stalled walk ended'));
			await stalled;
			const afterStalled = { x: player.x, y: player.y, scripted: player.isScriptedMovement };
			const began = performance.now();
			await player.walkToPosition({ x: 46, y: -10 }, 2); // 16 px at 160 px/s
			const walkMs = performance.now() - began;
			const afterWalk = { x: player.x, y: player.y };

			const npc = new qmHarness.NpcSprite(scene, 0, 0, 'npc-2');
			await npc.walkTo([], () => log.push('empty walk'));
			npc.startPatrol([], { onComplete: () => log.push('empty patrol') });
			npc.startPatrol([{ x: 50, y: 0 }], { repeat: true, onComplete: () => log.push('first patrol') });
			npc.startPatrol([{ x: 0, y: 50 }], { repeat: true, onComplete: () => log.push('second patrol') });
			npc.stopPatrol();
			npc.stopPatrol();
			npc.destroy();
			return { log, afterStalled, walkMs, afterWalk };
		});
		expect(result.log).toEqual([
			'stalled walk ended',
			'empty walk',
			'empty patrol',
			'first patrol',
			'second patrol'
		]);
		expect(result.afterStalled).toEqual({ x: 30, y: -10, scripted: false });
		expect(result.afterWalk).toEqual({ x: 46, y: -10 });
		expect(result.walkMs).toBeGreaterThan(60);
		expect(errors()).toEqual([]);
		await close();
	});

	it('loads the texture of an object placed while the game runs, and fails on one that cannot load', async () => {
		const { page, close } = await openGame();
		const results = await page.evaluate(async () => [
			await qmHarness.placeNew(
				{
					id: 'barrel',
					name: 'Barrel',
					src: '@crate',
					type: 'animated',
					collisionBox: null,
					animationConfig: { frameWidth: 16, frameHeight: 16, frameRate: 0, margin: 0, spacing: 0 }
				},
				{ x: 10, y: 10 }
			),
			await qmHarness.placeNew(
				{ id: 'stone', name: 'Stone', src: '@crate', type: 'static', collisionBox: null },
				{ x: 30, y: 10 }
			),
			await qmHarness.placeNew(
				{ id: 'ghost', name: 'Ghost', src: '/missing-object.png', type: 'static', collisionBox: null },
				{ x: 50, y: 10 }
			)
		]);
		expect(results).toEqual([
			'spawned barrel_frames barrel',
			'spawned stone still',
			'Error: Failed to load ghost'
		]);
		const frameRate = await page.evaluate(() => qmHarness.scene().anims.get('barrel').frameRate);
		expect(frameRate).toBe(8); // a configuration without a rate plays at 8 frames a second
		await close();
	});

	it('starts a map holding an animated object whose frame size is 0, cut at the default size', async () => {
		const lamp = {
			id: 'lamp',
			name: 'Lamp',
			src: '@crate',
			type: 'animated',
			collisionBox: null,
			animationConfig: { frameWidth: 0, frameHeight: 0, frameRate: 2, margin: 0, spacing: 0 }
		};
		const [m1, flat] = fixture.maps;
		const story = {
			...fixture,
			mapObjects: [...fixture.mapObjects, lamp],
			maps: [
				{
					...m1,
					mapObjects: [...m1.mapObjects, { id: 'p3', mapObjectId: 'lamp', position: { x: 40, y: 40 } }]
				},
				flat
			]
		};
		const { page, errors, close } = await openGame(story);
		const drawn = await page.evaluate(() => {
			const sprite = qmHarness.mapObjects().find((object) => object.mapObjectId === 'lamp');
			return sprite
				? {
						texture: sprite.texture.key,
						frames: sprite.texture.getFrameNames().length,
						animation: sprite.anims.currentAnim?.key ?? null
					}
				: null;
		});
		// The 32 x 32 crate art holds four 16 x 16 frames.
		expect(drawn).toEqual({ texture: 'lamp_frames', frames: 4, animation: 'lamp' });
		expect(errors()).toEqual([]);
		await close();
	});

	it('chases the player, plays a one-shot animation, and previews only existing map objects', async () => {
		const { page, errors, close } = await openGame();
		const result = await page.evaluate(async () => {
			const scene = qmHarness.scene();
			const npc = new qmHarness.NpcSprite(scene, 100, 0, 'chaser');
			npc.startChase();
			await new Promise((r) => setTimeout(r, 400));
			const chased = { x: npc.x, chasing: npc.isChasing };
			npc.stopChase();
			const stopped = { chasing: npc.isChasing, vx: npc.body.velocity.x };

			const played = npc.playAnimation('actor-fallback-up');
			const during = npc.playingAnimation;
			await played;
			const missing = await npc.playAnimation('no-such-animation').then(() => 'resolved');
			npc.destroy();

			const preview = new qmHarness.MapObjectPreview(scene, 'crate');
			const none = new qmHarness.MapObjectPreview(scene, 'deleted-definition');
			return {
				chased,
				stopped,
				during,
				after: npc.playingAnimation,
				missing,
				preview: {
					x: preview.x,
					alpha: preview.alpha,
					shown: scene.children.exists(preview),
					texture: preview.texture.key
				},
				noneShown: scene.children.exists(none)
			};
		});
		expect(result.chased.chasing).toBe(true);
		expect(result.chased.x).toBeLessThan(90); // walked toward the player at (0, 0)
		expect(result.stopped).toEqual({ chasing: false, vx: 0 });
		expect([result.during, result.after, result.missing]).toEqual([true, false, 'resolved']);
		expect(result.preview).toEqual({ x: 10000, alpha: 0.5, shown: true, texture: 'crate' });
		expect(result.noneShown).toBe(false);
		expect(errors()).toEqual([]);
		await close();
	});
});
