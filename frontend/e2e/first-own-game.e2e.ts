/**
 * A game made from nothing in Chromium, as a new user makes it: a new project on the hub, the
 * player's walks from a sheet of 32 x 48 frames through "Add animations", its collision box drawn
 * at the feet, a trunk made with "+ Create object" and its collision box, placed below the
 * player. In the play-test the player stands on its own frame, its body is the box as drawn, and
 * the trunk's box stops it from every side.
 */
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { pngFrom } from '../../scripts/lib/pixels.mjs';
import { findActiveMapSource } from './app-stores';
import { startSession, type E2eSession } from './browser';
import { frames, pixelAt, reachScenes, tilePoint, toolButton } from './frame-projects';
import { projectsFolderPages, readStoryFile } from './projects-folder';

let session: E2eSession;
let projects: ReturnType<typeof projectsFolderPages>;
const shots = process.env.QM_SCREENSHOTS;

beforeAll(async () => {
	session = await startSession();
	projects = projectsFolderPages(session);
});
afterAll(async () => {
	await projects?.close();
	await session?.close();
});

const walkRows = ['down', 'left', 'right', 'up'] as const;
const roleLabels = { down: 'Walk down', left: 'Walk left', right: 'Walk right', up: 'Walk up' };
/**
 * Four rows (down, left, right, up) of four 32 x 48 frames, each frame its own colour with a
 * clear border of 3 pixels, as drawn figures have.
 */
const heroSheet = pngFrom(128, 192, (x: number, y: number) => {
	const [fx, fy] = [x % 32, y % 48];
	if (fx < 3 || fx >= 29 || fy < 3 || fy >= 45) return [0, 0, 0, 0];
	return [40 + Math.floor(x / 32) * 50, 40 + Math.floor(y / 48) * 50, 200, 255];
});
/** A trunk under a crown: 48 x 64. */
const trunkPng = pngFrom(48, 64, (_x: number, y: number) =>
	y < 16 ? [40, 140, 60, 255] : [110, 70, 30, 255]
);
const playerBox = { x: 8, y: 34, width: 16, height: 14 };
const trunkBox = { x: 4, y: 16, width: 40, height: 40 };

interface StoryFile {
	animations: { id: string; name: string; frameWidth: number; frameHeight: number }[];
	player: { animationSet: Record<string, string>; collisionBox?: typeof playerBox };
	mapObjects?: { id: string; name: string; collisionBox: typeof trunkBox | null }[];
	maps: { mapObjects: { mapObjectId: string; position: { x: number; y: number } }[] }[];
}

/**
 * Drags a collision box editor's rectangle from { 0, 0, 10, 10 } to the box: its south-east
 * handle to the size, then the rectangle to the place.
 */
async function drawCollisionBox(
	page: Page,
	editor: ReturnType<Page['getByTestId']>,
	box: typeof playerBox,
	sourceWidth: number
) {
	const picture = editor.getByTestId('collision-picture');
	const rectangle = editor.locator('.collision-box');
	await expect.poll(() => rectangle.getAttribute('data-box')).toBe('0,0,10,10');
	const scale = (await picture.boundingBox())!.width / sourceWidth;
	const drag = async (mode: string, dx: number, dy: number) => {
		const handle = (await rectangle.locator(`[data-mode="${mode}"]`).boundingBox())!;
		const from = { x: handle.x + handle.width / 2, y: handle.y + handle.height / 2 };
		await page.mouse.move(from.x, from.y);
		await page.mouse.down();
		await page.mouse.move(from.x + dx * scale, from.y + dy * scale, { steps: 4 });
		await page.mouse.up();
	};
	await drag('se', box.width - 10, box.height - 10);
	await expect.poll(() => rectangle.getAttribute('data-box')).toBe(`0,0,${box.width},${box.height}`);
	await drag('move', box.x, box.y);
	await expect
		.poll(() => rectangle.getAttribute('data-box'))
		.toBe(`${box.x},${box.y},${box.width},${box.height}`);
}

interface Rect {
	left: number;
	top: number;
	right: number;
	bottom: number;
}

interface GameState {
	x: number;
	y: number;
	texture: string;
	frame: string;
	body: Rect & { width: number; height: number };
	trunk: Rect;
}

const gameState = (page: Page) =>
	page.evaluate((): GameState => {
		type Body = Rect & { width: number; height: number };
		const scene = (
			window as unknown as {
				__qmActiveMap: {
					scene: {
						player: {
							x: number;
							y: number;
							texture: { key: string };
							frame: { name: string | number };
							body: Body;
						};
						inGameMapObjects: { body: Body }[];
					};
				};
			}
		).__qmActiveMap.scene;
		const { player } = scene;
		const rect = ({ left, top, right, bottom }: Rect) => ({ left, top, right, bottom });
		return {
			x: player.x,
			y: player.y,
			texture: player.texture.key,
			frame: String(player.frame.name),
			body: { ...rect(player.body), width: player.body.width, height: player.body.height },
			trunk: rect(scene.inGameMapObjects[0].body)
		};
	});

/** The body the box drawn on a 32 x 48 frame centred on the player gives. */
const drawnBody = (state: GameState) => ({
	left: state.x - 16 + playerBox.x,
	top: state.y - 24 + playerBox.y,
	width: playerBox.width,
	height: playerBox.height
});
const bodyOf = (state: GameState) => ({
	left: state.body.left,
	top: state.body.top,
	width: state.body.width,
	height: state.body.height
});

/**
 * Holds a key until the game's state meets the condition (a side touching the trunk, or the body
 * past a line), then lets it go and waits for the player to stand.
 */
async function walk(page: Page, key: string, until: string) {
	await page.keyboard.down(key);
	await page.waitForFunction(
		`(() => { const s = window.__qmActiveMap.scene; const b = s.player.body; const t = s.inGameMapObjects[0].body; return ${until}; })()`,
		undefined,
		{ timeout: 20_000 }
	);
	await page.keyboard.up(key);
	await page.waitForFunction(
		`(() => { const v = window.__qmActiveMap.scene.player.body.velocity; return v.x === 0 && v.y === 0; })()`
	);
	await frames(page, 2);
	return gameState(page);
}

/**
 * How far the colour of the frame grid's first inner column line stands out from the clear border
 * of the frame beside it (largest channel-sum difference over a few points down the line), with
 * the editor in the given theme.
 */
async function gridLineContrast(page: Page, grid: { x: number; y: number; width: number }, theme: string) {
	await page.evaluate((name) => {
		for (const element of document.querySelectorAll<HTMLElement>('[data-theme]'))
			element.dataset.theme = name;
	}, theme);
	await frames(page, 2);
	const cell = grid.width / 4;
	const scale = cell / 32;
	let best = 0;
	for (let step = 0; step < 6; step++) {
		const y = grid.y + (10 + step) * scale;
		const border = await pixelAt(page, { x: grid.x + cell + 1.5 * scale, y });
		for (const x of [grid.x + cell - 1, grid.x + cell]) {
			const line = await pixelAt(page, { x, y });
			best = Math.max(
				best,
				line.reduce((sum, value, i) => sum + Math.abs(value - border[i]), 0)
			);
		}
	}
	return best;
}

/** Waits for the map editor's scene and its tools. */
async function mapEditorReady(page: Page) {
	await page.locator('#game canvas:not(#grid-overlay-canvas)').waitFor();
	await expect.poll(() => page.evaluate(`(${findActiveMapSource})()`)).toBe(true);
	await page.waitForFunction('!!window.__qmActiveMap.scene?.toolsController', undefined, { timeout: 30_000 });
	await reachScenes(page);
}

describe('a game made from nothing', () => {
	it('the player stands on its own frame, its body is the box as drawn, and a trunk stops it from every side', async () => {
		const { page, errors } = await projects.newPage();
		await page.goto(`${session.baseUrl}/editor`);
		await page.getByRole('button', { name: '+ New project' }).click();
		const newProject = page.getByRole('dialog', { name: 'New project' });
		await newProject.getByPlaceholder('Project name').fill('Trunk Story');
		await newProject.getByRole('button', { name: 'Create Project' }).click();
		await page.waitForURL(/\/editor\/qm_[0-9a-f]{8}_trunk-story\/maps\/[^/]+$/);
		const [, , folder, , mapId] = decodeURIComponent(new URL(page.url()).pathname).split('/');
		const story = () => readStoryFile<StoryFile>(page, folder);

		// The player of a new story moves with the built-in figure: its roles say so, none is missing.
		await page.goto(`${session.baseUrl}/editor/${folder}/project-assets/player/player`);
		const editor = page.getByTestId('player-editor');
		const roles = editor.getByTestId('animation-set-fields').getByRole('combobox');
		await expect.poll(() => roles.count()).toBe(8);
		expect(await roles.evaluateAll((all) => all.map((role) => role.getAttribute('data-selection')))).toEqual(
			Array(8).fill('builtIn')
		);
		expect(await editor.getByText('Missing').count()).toBe(0);

		// "Add animations": the sheet cut into 32 x 48 frames, a run per row with its walk role.
		await editor.getByRole('button', { name: 'Add animations' }).click();
		const add = page.getByRole('dialog', { name: 'Add sprite sheet' });
		await add
			.locator('input[type=file]')
			.setInputFiles({ name: 'hero.png', mimeType: 'image/png', buffer: Buffer.from(heroSheet) });
		await add.getByRole('button', { name: 'Replace asset' }).waitFor();
		await add.getByLabel('Frame width (px)').fill('32');
		await add.getByLabel('Frame height (px)').fill('48');
		await add.getByRole('button', { name: /Define animations/ }).click();
		const define = page.getByRole('dialog', { name: 'Define animations' });
		const grid = define.getByTestId('frame-grid');
		await expect.poll(async () => (await grid.boundingBox())?.width ?? 0).toBeGreaterThan(0);
		const before = (await grid.boundingBox())!;
		// The cells show before anything is dragged, on the dialog of either theme.
		for (const theme of ['qm-dark-theme', 'qm-light-theme'])
			expect(await gridLineContrast(page, before, theme), theme).toBeGreaterThan(80);
		for (const [row, role] of walkRows.entries()) {
			const box = (await grid.boundingBox())!;
			const cell = { width: box.width / 4, height: box.height / 4 };
			const y = box.y + (row + 0.5) * cell.height;
			await page.mouse.move(box.x + cell.width / 2, y);
			await page.mouse.down();
			await page.mouse.move(box.x + 3.5 * cell.width, y, { steps: 4 });
			await page.mouse.up();
			const runs = define.getByTestId('animation-draft-row');
			await expect.poll(() => runs.count()).toBe(row + 1);
			// The table grows under the sheet; the sheet stays under the pointer.
			expect((await grid.boundingBox())!.y).toBeCloseTo(box.y, 0);
			await runs.nth(row).getByLabel('Name', { exact: true }).fill(`hero_${role}`);
			await runs.nth(row).getByLabel('Move direction').selectOption({ label: roleLabels[role] });
		}
		await define.getByRole('button', { name: 'Create animations' }).click();
		await define.waitFor({ state: 'hidden' });
		await expect.poll(async () => (await story()).animations.length).toBe(4);
		const byName = Object.fromEntries(
			(await story()).animations.map((animation) => [animation.name, animation])
		);
		for (const role of walkRows) {
			expect(byName[`hero_${role}`]).toMatchObject({ frameWidth: 32, frameHeight: 48 });
			await expect
				.poll(async () => (await story()).player.animationSet[role])
				.toBe(byName[`hero_${role}`].id);
		}

		// The collision box, drawn at the feet of the first frame.
		const collision = editor.getByTestId('player-collision');
		await collision.getByRole('button', { name: 'Add collision' }).click();
		await drawCollisionBox(page, collision, playerBox, 32);
		await expect.poll(async () => (await story()).player.collisionBox).toEqual(playerBox);
		if (shots) await page.screenshot({ path: `${shots}/own-game-player.png` });

		// A trunk with its collision box, placed on tile (0, 3), below the player.
		await page.goto(`${session.baseUrl}/editor/${folder}/maps/${mapId}`);
		await mapEditorReady(page);
		await toolButton(page, 'Place map object').click();
		await page.getByRole('button', { name: '+ Create object' }).click();
		const create = page.getByRole('dialog', { name: 'Create map object' });
		await create
			.locator('input[type=file]')
			.setInputFiles({ name: 'trunk.png', mimeType: 'image/png', buffer: Buffer.from(trunkPng) });
		await create.getByRole('button', { name: 'Configure' }).click();
		const configure = page.getByRole('dialog', { name: 'Configure Map Object' });
		await configure.getByRole('button', { name: 'Add collision' }).click();
		await drawCollisionBox(page, configure, trunkBox, 48);
		await configure.getByLabel('Map object name').fill('Trunk');
		await configure.getByRole('button', { name: 'Create map object' }).click();
		await configure.waitFor({ state: 'hidden' });
		await expect
			.poll(async () => (await story()).mapObjects?.map(({ name, collisionBox }) => ({ name, collisionBox })))
			.toEqual([{ name: 'Trunk', collisionBox: trunkBox }]);
		// The game restarts with the new texture; the trunk is placed once it is back.
		const trunkId = (await story()).mapObjects![0].id;
		await expect
			.poll(() => page.evaluate(`!!window.__qmActiveMap.scene?.textures.exists(${JSON.stringify(trunkId)})`))
			.toBe(true);
		await mapEditorReady(page);
		await expect
			.poll(() => page.evaluate(`document.getElementById('game')?.style.visibility !== 'hidden'`))
			.toBe(true);
		await frames(page);
		const card = page.getByTestId('map-object-panel').getByRole('button', { name: 'Trunk' });
		if ((await card.getAttribute('aria-pressed')) !== 'true') await card.click();
		const spot = await tilePoint(page, 0, 3);
		await page.mouse.move(spot.x, spot.y);
		await frames(page);
		await page.mouse.click(spot.x, spot.y);
		await expect.poll(async () => (await story()).maps[0].mapObjects.length).toBe(1);
		// In the editor the player's body is already the box as drawn.
		await expect.poll(() => page.evaluate(`(${findActiveMapSource})()`)).toBe(true);
		const inEditor = await gameState(page);
		expect(bodyOf(inEditor)).toEqual(drawnBody(inEditor));
		if (shots) await page.screenshot({ path: `${shots}/own-game-map.png` });

		// The play-test.
		await page.getByRole('tab', { name: 'Play' }).click();
		await page.waitForURL(/\/play$/);
		await expect.poll(() => page.evaluate(`(${findActiveMapSource})()`)).toBe(true);
		await expect
			.poll(() => page.evaluate('window.__qmActiveMap.scene?.inGameMapObjects?.length ?? 0'))
			.toBe(1);
		await page.getByTestId('workspace-game-area').click({ position: { x: 40, y: 300 } });
		const start = await gameState(page);
		expect([start.texture, start.frame]).toEqual([`${byName.hero_down.id}frames`, '0']);
		expect(bodyOf(start)).toEqual(drawnBody(start));
		const trunk = start.trunk;
		expect(trunk.bottom - trunk.top).toBe(trunkBox.height);
		// Below the player, in its way.
		expect(trunk.top).toBeGreaterThan(start.body.bottom);
		expect(trunk.left).toBeLessThan(start.body.right);
		expect(trunk.right).toBeGreaterThan(start.body.left);

		// From above, the left, below and the right: each side stops it at the trunk's edge.
		const above = await walk(page, 'ArrowDown', 'b.touching.down');
		expect(above.body.bottom).toBeCloseTo(trunk.top, 0);
		await walk(page, 'ArrowLeft', `b.right < ${trunk.left - 4}`);
		await walk(page, 'ArrowDown', `b.top > ${trunk.top + 4}`);
		const left = await walk(page, 'ArrowRight', 'b.touching.right');
		expect(left.body.right).toBeCloseTo(trunk.left, 0);
		await walk(page, 'ArrowDown', `b.top > ${trunk.bottom + 4}`);
		await walk(page, 'ArrowRight', `b.left > ${trunk.left + 4}`);
		const below = await walk(page, 'ArrowUp', 'b.touching.up');
		expect(below.body.top).toBeCloseTo(trunk.bottom, 0);
		await walk(page, 'ArrowRight', `b.left > ${trunk.right + 4}`);
		await walk(page, 'ArrowUp', `b.bottom < ${trunk.bottom - 4}`);
		const right = await walk(page, 'ArrowLeft', 'b.touching.left');
		expect(right.body.left).toBeCloseTo(trunk.right, 0);
		// Standing, it shows the first frame of its own left walk, its body still the drawn box.
		expect([right.texture, right.frame]).toEqual([`${byName.hero_left.id}frames`, '0']);
		for (const state of [above, left, below, right]) expect(bodyOf(state)).toEqual(drawnBody(state));
		if (shots) await page.screenshot({ path: `${shots}/own-game-play.png` });
		expect(errors).toEqual([]);
		await page.close();
	}, 240_000);
});
