/**
 * The game loop at rest in the real workspace, in Chromium: on a map with nothing moving in view
 * the editor draws no frames, and it wakes to draw what changed for a pointer move over the map,
 * an undo from the bottom bar's button, a change of the event editor's previews and an animated
 * map object brought into view (at that object's own frame rate). A story of two maps rests too,
 * whichever is shown (the other map's scene is added but never started). The play-test page's game
 * runs and animates as always.
 */
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { pngFrom } from '../../scripts/lib/pixels.mjs';
import { findActiveMapSource, tileToViewportSource, viewportToTileSource } from './app-stores';
import { startSession, type E2eSession } from './browser';
import { pixelAt } from './frame-projects';
import { projectsFolderPages, writeRootFile, writeStoryFile } from './projects-folder';

let session: E2eSession;
let projects: ReturnType<typeof projectsFolderPages>;

beforeAll(async () => {
	session = await startSession();
	projects = projectsFolderPages(session);
});
afterAll(async () => {
	await projects?.close();
	await session?.close();
});

const folder = 'qm_000000e1_resting';

/** A map with tiles, an NPC spawned by its start list and a lamp beside it (4 frames a second). */
function storyJson() {
	const ground: Record<string, Record<string, string>> = {};
	for (let x = -4; x < 30; x++) {
		ground[x] = {};
		for (let y = -4; y < 20; y++) ground[x][y] = `tileset__tiles__${(x + y) & 1}`;
	}
	return {
		storyName: 'Resting Story',
		metadata: { storyId: '000000e1', schemaVersion: 3 },
		characters: [{ id: 'c1', name: 'Baker', key: 'baker', description: '' }],
		terrainTilesets: [{ id: 'tiles', name: 'Tiles', tileSize: 16, src: 'tiles.png' }],
		mapObjects: [
			{
				id: 'lamp',
				name: 'Lamp',
				src: 'tiles.png',
				type: 'animated',
				collisionBox: null,
				animationConfig: { frameWidth: 16, frameHeight: 16, frameRate: 4, margin: 0, spacing: 0 }
			}
		],
		maps: [
			{
				id: 'map-a',
				name: 'Meadow',
				tileSize: 16,
				terrainLayers: [{ id: 'ground', name: 'Ground', terrainGrid: ground }],
				mapObjects: [{ id: 'p1', mapObjectId: 'lamp', position: { x: 160, y: 100 } }],
				initialActions: [
					{
						id: 'spawn',
						type: 'spawnNPCAction',
						name: 'Spawn NPC',
						characterId: 'c1',
						inGameCharacterId: 'baker',
						position: { x: 120, y: 100 },
						faceDirection: 'down'
					}
				],
				storyEvents: []
			}
		],
		player: { startingMap: 'map-a' }
	};
}

interface LoopProbe {
	asleep: boolean;
	frames: number;
	sleeps: number;
	mode: string;
}

const probe = (page: Page) =>
	page.evaluate(() => {
		const game = (window as unknown as { game?: { restingLoop?: LoopProbe & { asleep: boolean } } }).game;
		const loop = game?.restingLoop;
		return loop
			? { asleep: loop.asleep, frames: loop.frames, sleeps: loop.sleeps, mode: location.pathname }
			: null;
	});

/** Waits until the loop rests; answers the frames drawn so far. */
async function rests(page: Page): Promise<number> {
	await expect.poll(async () => (await probe(page))?.asleep, { timeout: 15_000 }).toBe(true);
	return (await probe(page))!.frames;
}

/** Waits until frames were drawn after `frames`. */
async function drawsAfter(page: Page, frames: number): Promise<void> {
	await expect
		.poll(async () => (await probe(page))?.frames ?? 0, { timeout: 10_000 })
		.toBeGreaterThan(frames);
}

/** The shown scene's objects of interest: the lamp's frame and where the NPC preview stands. */
const scene = (page: Page) =>
	page.evaluate(() => {
		type Sprite = {
			x: number;
			y: number;
			frame?: { name: string };
			inGameCharacterId?: string;
			mapObjectId?: string;
		};
		const shown = (
			window as unknown as { __qmActiveMap: { scene: { sys: { displayList: { list: Sprite[] } } } } }
		).__qmActiveMap.scene;
		const list = shown.sys.displayList.list;
		const npc = list.find((object) => object.inGameCharacterId === 'baker');
		return {
			lamp: list.find((object) => object.mapObjectId === 'lamp')?.frame?.name ?? null,
			npc: npc ? { x: npc.x, y: npc.y } : null
		};
	});

it('rests with nothing moving and wakes for a pointer move, an undo, the event editor and an animation in view', async () => {
	const { page, errors } = await projects.newPage();
	await page.setViewportSize({ width: 1280, height: 800 });
	await writeStoryFile(page, folder, storyJson());
	const png = pngFrom(64, 48, (x: number, y: number) => [x * 4, y * 5, 128, 255]);
	await writeRootFile(page, `${folder}/assets/tiles.png`, Array.from(png));
	await page.goto(`${session.baseUrl}/editor/${folder}/maps/map-a`);
	await page.getByTestId('map-editor-side-panel').waitFor();
	await expect.poll(() => page.evaluate(`(${findActiveMapSource})()`)).toBe(true);
	await expect.poll(async () => (await scene(page)).npc).toEqual({ x: 120, y: 100 });

	// The view away from the player, the NPC and the lamp (all animated): at rest nothing is drawn.
	const canvas = (await page.locator('#game canvas').first().boundingBox())!;
	const centre = { x: canvas.x + canvas.width / 2, y: canvas.y + canvas.height / 2 };
	const scrollX = () => page.evaluate(`window.__qmActiveMap.scene.cameras.main.scrollX`) as Promise<number>;
	const startX = await scrollX();
	await page.mouse.move(centre.x, centre.y);
	await page.mouse.wheel(3000, 0);
	await expect.poll(scrollX).toBeGreaterThan(startX + 2000);
	let frames = await rests(page);
	await page.waitForTimeout(600);
	expect((await probe(page))!.frames).toBe(frames);

	// A pointer move over the map.
	await page.mouse.move(centre.x + 20, centre.y + 10);
	await drawsAfter(page, frames);

	// A tile painted with the mouse, then taken back with the bottom bar's Undo button: the button
	// lies outside the game, so only the undone edit can wake the loop to draw the map again.
	await page.getByTestId('map-toolbar').getByRole('button', { name: 'Draw tile', exact: true }).click();
	await page.getByTestId('tileset-canvas').waitFor();
	const cell = (await page.evaluate(`(${viewportToTileSource})(${centre.x}, ${centre.y})`)) as {
		x: number;
		y: number;
	};
	const spot = (await page.evaluate(`(${tileToViewportSource})(${cell.x}, ${cell.y})`)) as {
		x: number;
		y: number;
	};
	await page.mouse.click(spot.x, spot.y);
	await expect.poll(async () => (await pixelAt(page, spot))[2]).toBe(128);
	// The pointer goes to the button first: leaving the map is input on the game.
	const undo = page.getByRole('button', { name: /^Undo/ });
	await undo.hover();
	frames = await rests(page);
	await undo.click();
	await expect.poll(async () => (await pixelAt(page, spot))[2]).not.toBe(128);
	await drawsAfter(page, frames);

	// The event editor: opening the spawn action (its position marker and the previews), turning
	// the NPC (a story edit the previews follow) and "Locate in map" (the camera moves).
	await page.getByRole('button', { name: 'Events', exact: true }).click();
	frames = await rests(page);
	await page.locator('[role="row"][data-action-id="spawn"]').dblclick({ position: { x: 60, y: 10 } });
	await page.waitForURL(/\/maps\/map-a\/spawn\b/);
	await drawsAfter(page, frames);
	frames = await rests(page);
	await page.getByRole('combobox').nth(1).selectOption({ label: 'Up' });
	await drawsAfter(page, frames);
	await rests(page);
	const viewCentre = () =>
		page.evaluate(`(() => {
			const view = window.__qmActiveMap.scene.cameras.main.worldView;
			return [Math.round(view.centerX), Math.round(view.centerY)];
		})()`);
	expect(await viewCentre()).not.toEqual([120, 100]);
	const lampFrame = (await scene(page)).lamp;
	await page.getByText('Locate in map').click();
	// The view is worked out when the camera draws: the new one shows a frame was drawn.
	await expect.poll(viewCentre).toEqual([120, 100]);

	// Now over the NPC and the lamp: the loop wakes at their frame rate and sleeps in between.
	const before = await probe(page);
	await expect.poll(async () => (await scene(page)).lamp, { timeout: 10_000 }).not.toBe(lampFrame);
	await expect
		.poll(async () => (await probe(page))!.sleeps, { timeout: 10_000 })
		.toBeGreaterThan(before!.sleeps + 3);
	expect(errors).toEqual([]);
	await page.close();
});

/** The story above with a second, empty map beside the first. */
function twoMapStoryJson() {
	const story = storyJson();
	story.maps.push({
		id: 'map-b',
		name: 'Cellar',
		tileSize: 16,
		terrainLayers: [],
		mapObjects: [],
		initialActions: [],
		storyEvents: []
	});
	return story;
}

/** The state of each map's scene (the framework's numbers: 1 added, never started; 5 running). */
const sceneStates = (page: Page) =>
	page.evaluate(() => {
		type Scenes = { scene: { scenes: { sys: { settings: { key: string; status: number } } }[] } };
		const game = (window as unknown as { game: Scenes }).game;
		return Object.fromEntries(
			game.scene.scenes
				.map((each) => each.sys.settings)
				.filter((settings) => settings.key.startsWith('map-'))
				.map((settings) => [settings.key, settings.status])
		);
	});

it.each([
	['the first', 'map-a', { 'map-a': 5, 'map-b': 1 }],
	['the second', 'map-b', { 'map-a': 1, 'map-b': 5 }]
])(
	'rests in a story of two maps, shown on %s map, with the other never started',
	async (_, mapId, states) => {
		const { page, errors } = await projects.newPage();
		await page.setViewportSize({ width: 1280, height: 800 });
		await writeStoryFile(page, folder, twoMapStoryJson());
		const png = pngFrom(64, 48, (x: number, y: number) => [x * 4, y * 5, 128, 255]);
		await writeRootFile(page, `${folder}/assets/tiles.png`, Array.from(png));
		await page.goto(`${session.baseUrl}/editor/${folder}/maps/${mapId}`);
		await page.getByTestId('map-editor-side-panel').waitFor();
		await expect.poll(() => page.evaluate(`(${findActiveMapSource})()`)).toBe(true);
		await expect.poll(() => page.evaluate('window.__qmActiveMap.scene.scene.key')).toBe(mapId);
		expect(await sceneStates(page)).toEqual(states);

		// The view away from everything animated: nothing is drawn.
		const canvas = (await page.locator('#game canvas').first().boundingBox())!;
		await page.mouse.move(canvas.x + canvas.width / 2, canvas.y + canvas.height / 2);
		await page.mouse.wheel(3000, 0);
		const frames = await rests(page);
		await page.waitForTimeout(600);
		expect((await probe(page))!.frames).toBe(frames);
		expect(errors).toEqual([]);
		await page.close();
	}
);

it('plays the game of the play-test page as always: every frame drawn, animations running', async () => {
	const { page, errors } = await projects.newPage();
	await writeStoryFile(page, folder, storyJson());
	const png = pngFrom(64, 48, (x: number, y: number) => [x * 4, y * 5, 128, 255]);
	await writeRootFile(page, `${folder}/assets/tiles.png`, Array.from(png));
	await page.goto(`${session.baseUrl}/editor/${folder}/play`);
	await page.getByTestId('play-test-page').waitFor();
	await expect.poll(() => page.evaluate(`(${findActiveMapSource})()`)).toBe(true);
	await expect.poll(async () => (await scene(page).catch(() => null))?.lamp ?? null).not.toBeNull();
	const start = (await probe(page))!;
	const lamp = (await scene(page)).lamp;
	// Two seconds of frames at any rate the machine manages, never a rest.
	await expect
		.poll(async () => (await probe(page))!.frames, { timeout: 15_000 })
		.toBeGreaterThan(start.frames + 60);
	await expect.poll(async () => (await scene(page)).lamp).not.toBe(lamp);
	const end = (await probe(page))!;
	expect([end.sleeps, end.asleep]).toEqual([start.sleeps, false]);
	expect(errors).toEqual([]);
	await page.close();
});
