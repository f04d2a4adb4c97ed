/**
 * The example project as a new user meets it in Chromium: the editor opens on its painted room, the
 * play test starts the player inside the room, where the walls and the furniture stop it and the
 * coffin's event still plays, and a stroke taken back with Ctrl+Z leaves its place on the hub.
 */
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { drawnTilesSource, findActiveMapSource, tileToViewportSource } from './app-stores';
import { startSession, type E2eSession } from './browser';
import { pixelAt } from './frame-projects';
import { projectsFolderPages, readStoryFile } from './projects-folder';

const exampleFolder = 'qm_dfh7wren_dead-friend';
const shots = process.env.QM_SCREENSHOTS;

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

async function openExample(page: Page) {
	await page.goto(session.baseUrl + '/editor');
	await page.locator(`[data-folder="${exampleFolder}"]`).click();
	await page.waitForURL(new RegExp(`/editor/${exampleFolder}/maps/map-wake$`));
	await page.locator('#game canvas:not(#grid-overlay-canvas)').waitFor();
	expect(await page.evaluate(`(${findActiveMapSource})()`)).toBe(true);
	await expect.poll(() => page.evaluate('!!window.__qmActiveMap.scene?.sceneCreated')).toBe(true);
}

const tileOnScreen = (page: Page, x: number, y: number) =>
	page.evaluate(`(${tileToViewportSource})(${x}, ${y})`) as Promise<{ x: number; y: number }>;

describe('the example in the editor', () => {
	it('opens with its painted room in the middle of the view, not the empty space around it', async () => {
		const { page, errors } = await projects.newPage();
		await openExample(page);
		const area = (await page.getByTestId('workspace-game-area').boundingBox())!;
		// The room is 14 x 10 tiles: the middle of its corner tiles is the middle of the room.
		const first = await tileOnScreen(page, 0, 0);
		const last = await tileOnScreen(page, 13, 9);
		const middle = { x: (first.x + last.x) / 2, y: (first.y + last.y) / 2 };
		expect(Math.abs(middle.x - (area.x + area.width / 2))).toBeLessThan(2);
		expect(Math.abs(middle.y - (area.y + area.height / 2))).toBeLessThan(2);
		// What the user sees there is the floor, not the black behind the map.
		const floor = await pixelAt(page, { x: area.x + area.width / 2 - 100, y: area.y + area.height / 2 - 60 });
		expect(Math.max(...floor)).toBeGreaterThan(40);
		if (shots) await page.screenshot({ path: `${shots}/example-editor.png` });
		expect(errors).toEqual([]);
		await page.close();
	});
});

/** The player's physics body on the shown map, in world pixels. */
const playerBody = (page: Page) =>
	page.evaluate(() => {
		const body = (
			window as unknown as {
				__qmActiveMap: {
					scene: { player: { body: { left: number; top: number; right: number; bottom: number } } };
				};
			}
		).__qmActiveMap.scene.player.body;
		return { left: body.left, top: body.top, right: body.right, bottom: body.bottom };
	});

const dialogueText = (page: Page) =>
	page.evaluate(() => document.querySelector('.dialogue-text')?.textContent ?? null);

/** Turns the pages of the dialogue shown until it closes. */
async function readThrough(page: Page) {
	await expect.poll(() => dialogueText(page)).not.toBeNull();
	for (let presses = 0; presses < 20 && (await dialogueText(page)) !== null; presses++) {
		await page.keyboard.press('Enter');
		await page.waitForTimeout(100);
	}
	expect(await dialogueText(page)).toBeNull();
}

/**
 * Holds a key until the player stands still; answers where its body stopped. The game's clock is
 * stepped by hand meanwhile (frames of 1/60 s, not drawn): the walk takes the same frames however
 * busy the machine is, and a frame the machine was too slow to draw never reads as standing still.
 */
async function walkUntilStopped(page: Page, key: string) {
	await page.keyboard.down(key);
	const walk = await page.evaluate(() => {
		const scene = (
			window as unknown as {
				__qmActiveMap: {
					scene: Phaser.Scene & {
						player: { body: { left: number; top: number; right: number; bottom: number } };
					};
				};
			}
		).__qmActiveMap.scene;
		const game = scene.game;
		const where = () => {
			const { left, top, right, bottom } = scene.player.body;
			return { left, top, right, bottom };
		};
		game.loop.sleep();
		try {
			const start = where();
			let last = start;
			let moved = false;
			let still = 0;
			let time = game.loop.time;
			// Ten seconds of game time at most; standing still means ten frames in the same place.
			for (let frame = 0; frame < 600 && still < 10; frame++) {
				time += 1000 / 60;
				game.headlessStep(time, 1000 / 60);
				const now = where();
				moved ||= now.left !== start.left || now.top !== start.top;
				still = moved && now.left === last.left && now.top === last.top ? still + 1 : 0;
				last = now;
			}
			return { last, moved, still };
		} finally {
			game.loop.wake();
		}
	});
	await page.keyboard.up(key);
	expect(walk.moved, `the player did not walk on ${key}`).toBe(true);
	expect(walk.still, `the player still walked after holding ${key} for 10 s of game time`).toBe(10);
	return walk.last;
}

async function startPlayTest(page: Page) {
	await page.getByTestId('workspace-game-area').getByRole('button', { name: 'Menu' }).waitFor();
	expect(await page.evaluate(`(${findActiveMapSource})()`)).toBe(true);
	await expect.poll(() => page.evaluate('window.__qmActiveMap.scene?.map?.id')).toBe('map-wake');
	// The game takes the keys once the page has them.
	await page.getByTestId('workspace-game-area').click({ position: { x: 40, y: 300 } });
	await readThrough(page);
}

describe('the example in the play test', () => {
	it('starts the player inside the room; the wall and the coffin stop it, and the coffin can be looked into', async () => {
		const { page, errors } = await projects.newPage();
		await openExample(page);
		await page.getByRole('tab', { name: 'Play' }).click();
		await page.waitForURL(/\/play$/);
		await startPlayTest(page);

		// Inside the room (14 x 10 tiles of 16 pixels, walls one tile thick) and free to walk.
		const start = await playerBody(page);
		expect(start.left).toBeGreaterThan(16);
		expect(start.right).toBeLessThan(208);
		expect(start.top).toBeGreaterThan(16);
		expect(start.bottom).toBeLessThan(144);

		// Left into the wall: the body stops at the wall's edge.
		const atWall = await walkUntilStopped(page, 'ArrowLeft');
		expect(atWall.left).toBeCloseTo(16, 0);
		if (shots) await page.screenshot({ path: `${shots}/example-play-wall.png` });

		// Again from the start: up into the coffin, which stops the player in front of it.
		await page.getByRole('button', { name: 'Restart game' }).click();
		await startPlayTest(page);
		const atCoffin = await walkUntilStopped(page, 'ArrowUp');
		// The coffin's collision box ends 50 pixels down the map.
		expect(atCoffin.top).toBeCloseTo(50, 0);
		await page.keyboard.press('Enter');
		await expect.poll(() => dialogueText(page)).toContain("It's empty.");
		if (shots) await page.screenshot({ path: `${shots}/example-play-coffin.png` });
		expect(errors).toEqual([]);
		await page.close();
	});
});

interface SavedStory {
	metadata: { lastUpdated?: number };
	maps: {
		id: string;
		terrainLayers: { id: string; terrainGrid: Record<string, Record<string, string>> }[];
	}[];
}

const detailsLayer = 'default-terrain-layer-1';
const savedDetails = async (page: Page) =>
	(await readStoryFile<SavedStory>(page, exampleFolder)).maps
		.find((map) => map.id === 'map-wake')!
		.terrainLayers.find((layer) => layer.id === detailsLayer)!.terrainGrid;

describe('the hub after an edit taken back', () => {
	it('keeps the project where it was: a stroke and Ctrl+Z leave "Last edited" as it was', async () => {
		const { page, errors } = await projects.newPage();
		// A newer project above the example.
		await page.goto(session.baseUrl + '/editor');
		await page.getByRole('button', { name: '+ New project' }).click();
		const dialog = page.getByRole('dialog', { name: 'New project' });
		await dialog.getByPlaceholder('Project name').fill('Newer Story');
		await dialog.getByRole('button', { name: 'Create Project' }).click();
		await page.waitForURL(/\/maps\/[^/]+$/);
		await page.goto(session.baseUrl + '/editor');
		const cards = page.getByTestId('project-card');
		await expect.poll(() => cards.count()).toBe(2);
		const order = await cards.evaluateAll((all) => all.map((card) => card.getAttribute('data-folder')));
		expect(order[1]).toBe(exampleFolder);
		const lastEdited = await cards.nth(1).textContent();

		await openExample(page);
		const opened = (await readStoryFile<SavedStory>(page, exampleFolder)).metadata.lastUpdated;
		const before = await savedDetails(page);
		await page.locator('[data-testid="map-toolbar"] button[aria-label="Draw tile"]').click();
		const picker = (await page.getByTestId('tileset-canvas').boundingBox())!;
		await page.mouse.click(picker.x + 48, picker.y + 16);
		const layer = page.getByTestId('layer-row').filter({ hasText: 'Details layer' });
		await layer.getByRole('button', { name: 'Details layer', exact: true }).click();
		await expect.poll(() => layer.getAttribute('data-active')).toBe('true');
		// A stroke over three floor tiles of the room's bottom row, clear of the palette and the bars.
		const cells: [number, number][] = [
			[8, 8],
			[9, 8],
			[10, 8]
		];
		const points = await Promise.all(cells.map(([x, y]) => tileOnScreen(page, x, y)));
		await page.mouse.move(points[0].x, points[0].y);
		await page.mouse.down();
		for (const point of points.slice(1)) await page.mouse.move(point.x, point.y, { steps: 3 });
		await page.mouse.up();
		const drawn = () =>
			page.evaluate(`(${drawnTilesSource})(${JSON.stringify(detailsLayer)}, ${JSON.stringify(cells)})`);
		expect(await drawn()).toEqual([true, true, true]);
		// The stroke reaches the disk, with the time of the edit.
		await expect.poll(async () => (await savedDetails(page))['9']?.['8']).toBe('tileset__crypt__1');
		expect((await readStoryFile<SavedStory>(page, exampleFolder)).metadata.lastUpdated).not.toBe(opened);

		await page.keyboard.press('Control+z');
		expect(await drawn()).toEqual([false, false, false]);
		// Taken back: the layer on disk as it was, and with it the time it had.
		await expect.poll(() => savedDetails(page)).toEqual(before);
		expect((await readStoryFile<SavedStory>(page, exampleFolder)).metadata.lastUpdated).toBe(opened);

		await page.goto(session.baseUrl + '/editor');
		await expect.poll(() => cards.count()).toBe(2);
		expect(await cards.evaluateAll((all) => all.map((card) => card.getAttribute('data-folder')))).toEqual(
			order
		);
		expect(await cards.nth(1).textContent()).toBe(lastEdited);
		expect(errors).toEqual([]);
		await page.close();
	});
});
