/**
 * The map pickers of the action page in the real workspace in Chromium: drawing, moving and
 * pressing beside a trigger area on the canvas, the tool given back when the page is left, a
 * position picked on another map, and a path whose picking ends with Escape. Projects are written
 * into the origin-private "projects" folder before they open.
 */
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { editorScenesSource, findActiveMapSource, findStoryStoreSource } from './app-stores';
import { startSession, type E2eSession } from './browser';
import { frames, pixelAt } from './frame-projects';
import { projectsFolderPages, writeStoryFile } from './projects-folder';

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

const storyName = 'Picker Story';

function storyJson(storyId: string) {
	const map = (id: string, name: string, initialActions: object[], storyEvents: object[] = []) => ({
		id,
		name,
		tileSize: 16,
		terrainLayers: [],
		mapObjects: [],
		initialActions,
		storyEvents
	});
	return {
		storyName,
		metadata: { storyId, schemaVersion: 3 },
		characters: [{ id: 'c1', name: 'Baker', key: 'baker', description: '' }],
		maps: [
			map(
				'map-a',
				'Meadow',
				[
					{
						id: 'spawn',
						type: 'spawnNPCAction',
						name: 'Spawn NPC',
						characterId: 'c1',
						inGameCharacterId: 'n1',
						position: { x: 64, y: 64 },
						faceDirection: 'down'
					},
					{
						id: 'add',
						type: 'addStoryEventAction',
						name: 'Add event',
						storyEventId: 'ev',
						instanceId: 'x1',
						triggerType: 'touch',
						positionType: 'static',
						staticArea: { x: -1000, y: -1000, width: 16, height: 16 }
					},
					{
						id: 'walk',
						type: 'moveNpcAction',
						name: 'Move NPC',
						inGameCharacterId: 'n1',
						position: { x: 160, y: 96 },
						faceDirection: 'none'
					},
					{
						id: 'near',
						type: 'addStoryEventAction',
						name: 'Add event',
						storyEventId: 'ev2',
						instanceId: 'x2',
						triggerType: 'interact',
						positionType: 'npc',
						npcArea: { inMapNpcId: 'n1', xOffset: 0, yOffset: 0, radius: 4 }
					},
					{
						id: 'go',
						type: 'changeActiveMapAction',
						name: 'Change active map',
						destination: { mapId: 'map-b' }
					},
					{
						id: 'counted',
						type: 'addStoryEventAction',
						name: 'Add event',
						storyEventId: 'ev',
						instanceId: 'x3',
						triggerType: 'touch',
						positionType: 'static',
						staticArea: { x: -1000, y: -1000, width: 16, height: 16 },
						removeConditionType: 'after-plays',
						removeConditionCount: 2
					},
					{
						id: 'route',
						type: 'setNpcMovementRouteAction',
						name: 'Set NPC movement route',
						inGameCharacterId: 'n1',
						mode: 'start',
						path: []
					}
				],
				[
					{ id: 'ev', name: 'Meet the baker', actions: [] },
					{ id: 'ev2', name: 'Greet the baker', actions: [] }
				]
			),
			map('map-b', 'Forest', [])
		],
		player: { startingMap: 'map-a' }
	};
}

async function openAction(page: Page, folder: string, actionId: string) {
	await writeStoryFile(page, folder, storyJson(folder.split('_')[1]));
	await page.goto(`${session.baseUrl}/editor/${folder}/maps/map-a/${actionId}?bc=start`);
	await page.getByTestId('action-parameter-form').waitFor();
	await expect
		.poll(() => page.evaluate(`(${findStoryStoreSource})(${JSON.stringify(storyName)})`))
		.toBe(true);
	await expect.poll(() => page.evaluate(`(${findActiveMapSource})()`)).toBe(true);
	await expect.poll(() => page.evaluate(() => !!(window as unknown as Win).__qmActiveMap.scene)).toBe(true);
}

interface Area {
	x: number;
	y: number;
	width: number;
	height: number;
}

interface Win {
	__qmActiveMap: { scene: unknown };
	__qmStoryStore: { subscribe(run: (story: unknown) => void): () => void };
	__toolPresses?: number;
}

/** An action of map-a as the running editor holds it. */
function actionOf(page: Page, actionId: string): Promise<Record<string, unknown> | undefined> {
	return page.evaluate((id) => {
		let story: { maps: { id: string; initialActions: { id: string }[] }[] } | undefined;
		(window as unknown as Win).__qmStoryStore.subscribe((value) => (story = value as typeof story))();
		return story?.maps.find((map) => map.id === 'map-a')?.initialActions.find((action) => action.id === id);
	}, actionId);
}

/** Keys of the map scenes running (not asleep) in the game. */
function shownScenes(page: Page): Promise<string[]> {
	return page.evaluate(() => {
		const scene = (window as unknown as Win).__qmActiveMap.scene as {
			game: {
				scene: {
					getScenes(active: boolean): { toolsController?: unknown; sys: { settings: { key: string } } }[];
				};
			};
		};
		return scene.game.scene
			.getScenes(true)
			.filter((entry) => entry.toolsController)
			.map((entry) => entry.sys.settings.key);
	});
}

/**
 * The world point (on the 4 px snap grid) of the shown scene near a viewport position, and where
 * that point lies in the viewport.
 */
function gridPointNear(
	page: Page,
	vx: number,
	vy: number
): Promise<{ world: { x: number; y: number }; view: { x: number; y: number } }> {
	return page.evaluate(
		([x, y]) => {
			const any = (window as unknown as Win).__qmActiveMap.scene as {
				game: { scene: { getScenes(active: boolean): unknown[] } };
			};
			const scene = any.game.scene
				.getScenes(true)
				.find((entry) => (entry as { toolsController?: unknown }).toolsController) as {
				cameras: {
					main: {
						getWorldPoint(x: number, y: number): { x: number; y: number };
						worldView: { x: number; y: number };
						zoom: number;
					};
				};
				game: { canvas: HTMLCanvasElement };
			};
			const canvas = scene.game.canvas;
			const rect = canvas.getBoundingClientRect();
			const camera = scene.cameras.main;
			const raw = camera.getWorldPoint(
				((x - rect.left) * canvas.width) / rect.width,
				((y - rect.top) * canvas.height) / rect.height
			);
			const world = { x: Math.round(raw.x / 4) * 4, y: Math.round(raw.y / 4) * 4 };
			const sx = (world.x - camera.worldView.x) * camera.zoom;
			const sy = (world.y - camera.worldView.y) * camera.zoom;
			return {
				world,
				view: {
					x: rect.left + (sx * rect.width) / canvas.width,
					y: rect.top + (sy * rect.height) / canvas.height
				}
			};
		},
		[vx, vy] as const
	);
}

/** Where a world point of the shown scene lies in the viewport. */
function viewOf(page: Page, world: { x: number; y: number }): Promise<{ x: number; y: number }> {
	return page.evaluate(
		([x, y]) => {
			const any = (window as unknown as Win).__qmActiveMap.scene as {
				game: { scene: { getScenes(active: boolean): unknown[] } };
			};
			const scene = any.game.scene
				.getScenes(true)
				.find((entry) => (entry as { toolsController?: unknown }).toolsController) as {
				cameras: { main: { worldView: { x: number; y: number }; zoom: number } };
				game: { canvas: HTMLCanvasElement };
			};
			const canvas = scene.game.canvas;
			const rect = canvas.getBoundingClientRect();
			const camera = scene.cameras.main;
			const sx = (x - camera.worldView.x) * camera.zoom;
			const sy = (y - camera.worldView.y) * camera.zoom;
			return {
				x: rect.left + (sx * rect.width) / canvas.width,
				y: rect.top + (sy * rect.height) / canvas.height
			};
		},
		[world.x, world.y] as const
	);
}

async function drag(page: Page, from: { x: number; y: number }, to: { x: number; y: number }) {
	await page.mouse.move(from.x, from.y);
	await page.mouse.down();
	await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2, { steps: 3 });
	await page.mouse.move(to.x, to.y, { steps: 3 });
	await page.mouse.up();
}

const tools = (page: Page) =>
	page.evaluate(`(${editorScenesSource})()`) as Promise<{ key: string; tool: string }[]>;

describe('map pickers', () => {
	it('draws and moves a trigger area on the canvas, hands other presses to the tool and gives the tool back', async () => {
		const { page, errors } = await projects.newPage();
		await openAction(page, 'qm_000000c1_area', 'add');
		const input = page.getByTestId('map-rectangle-area-input');
		await input.waitFor();
		await expect.poll(async () => (await tools(page)).map((entry) => entry.tool)).toContain('pickArea');

		await input.getByRole('button', { name: 'Draw new area' }).click();
		await expect.poll(() => input.textContent()).toContain('Draw in map to create new area');
		const a = await gridPointNear(page, 800, 350);
		const b = await gridPointNear(page, 900, 420);
		// Off the grid lines, inside the area to be drawn.
		const probe = { x: a.view.x + 6, y: a.view.y + 6 };
		expect((await pixelAt(page, probe))[0]).toBeLessThan(40);
		await drag(page, a.view, b.view);
		const drawn = {
			x: (a.world.x + b.world.x) / 2,
			y: (a.world.y + b.world.y) / 2,
			width: b.world.x - a.world.x,
			height: b.world.y - a.world.y
		};
		await expect.poll(async () => (await actionOf(page, 'add'))?.staticArea).toEqual(drawn);
		expect(await input.getByTestId('area-numbers').textContent()).toBe(
			`X: ${drawn.x} Y: ${drawn.y} W: ${drawn.width} H: ${drawn.height}`
		);
		// The area is filled yellow over the dark map.
		await frames(page);
		const [red, green, blue] = await pixelAt(page, probe);
		expect(red).toBeGreaterThan(60);
		expect(green).toBeGreaterThan(45);
		expect(blue).toBeLessThan(30);
		if (shots) await page.screenshot({ path: `${shots}/map-picker-area.png` });

		// Dragging inside moves it by the pointer's travel.
		const inside = await gridPointNear(page, (a.view.x + b.view.x) / 2, (a.view.y + b.view.y) / 2);
		const further = await gridPointNear(page, inside.view.x + 60, inside.view.y);
		await drag(page, inside.view, further.view);
		const dx = further.world.x - inside.world.x;
		await expect
			.poll(async () => (await actionOf(page, 'add'))?.staticArea)
			.toEqual({ ...drawn, x: drawn.x + dx });

		// A press beside the area is handed to the current tool and leaves the area alone.
		await page.evaluate(() => {
			const scene = (window as unknown as Win).__qmActiveMap.scene as {
				toolsController: { toolManager: { activeTool: { onPointerDown?: () => void } } };
			};
			(window as unknown as Win).__toolPresses = 0;
			scene.toolsController.toolManager.activeTool.onPointerDown = () => {
				(window as unknown as Win).__toolPresses! += 1;
			};
		});
		const beside = await gridPointNear(page, 1100, 600);
		await page.mouse.click(beside.view.x, beside.view.y);
		expect(await page.evaluate(() => (window as unknown as Win).__toolPresses)).toBe(1);
		expect((await actionOf(page, 'add'))?.staticArea).toEqual({ ...drawn, x: drawn.x + dx });

		// Leaving the page gives the map its tool back; the rows show their previews. The tool comes
		// back as the action page goes, the list a step later (its panel's module resolves first),
		// so the rows are waited for on their own.
		await page.locator('nav[aria-label="Breadcrumb"]').getByText('On start').click();
		await page.waitForURL(/\/maps\/map-a(\?.*)?$/);
		await expect.poll(async () => (await tools(page)).map((entry) => entry.tool)).toEqual(['panCamera']);
		await expect
			.poll(() => page.locator('[role="row"] .badge').allTextContents())
			.toEqual(expect.arrayContaining(['Baker', 'Meet the baker', 'Forest']));
		expect(errors).toEqual([]);
	});

	it('picks a position on another map: the view goes there for the click and comes back, also on cancel and on leaving', async () => {
		const { page, errors } = await projects.newPage();
		await openAction(page, 'qm_000000c2_position', 'go');
		const input = page.getByTestId('map-and-position-input');
		await input.waitFor();
		expect(await input.locator('select').inputValue()).toBe('map-b');
		expect(await shownScenes(page)).toEqual(['map-a']);

		await input.getByRole('button', { name: 'Set position' }).click();
		await expect.poll(() => shownScenes(page)).toEqual(['map-b']);
		await expect.poll(() => input.textContent()).toContain('Click in map to set position');
		const spot = await gridPointNear(page, 850, 400);
		await page.mouse.click(spot.view.x, spot.view.y);

		await expect
			.poll(async () => (await actionOf(page, 'go'))?.destination)
			.toEqual({
				mapId: 'map-b',
				position: spot.world
			});
		await expect.poll(() => shownScenes(page)).toEqual(['map-a']);
		expect(await input.getByTestId('position-numbers').textContent()).toBe(
			`X: ${spot.world.x} Y: ${spot.world.y}`
		);

		// Cancelling also comes back.
		await input.getByRole('button', { name: 'Set position' }).click();
		await expect.poll(() => shownScenes(page)).toEqual(['map-b']);
		await input.getByRole('button', { name: 'cancel' }).click();
		await expect.poll(() => shownScenes(page)).toEqual(['map-a']);

		// Leaving the page while the other map is shown comes back too.
		await input.getByRole('button', { name: 'Set position' }).click();
		await expect.poll(() => shownScenes(page)).toEqual(['map-b']);
		await page.locator('nav[aria-label="Breadcrumb"]').getByText('On start').click();
		await page.waitForURL(/\/maps\/map-a(\?.*)?$/);
		await expect.poll(() => shownScenes(page)).toEqual(['map-a']);
		expect((await actionOf(page, 'go'))?.destination).toEqual({ mapId: 'map-b', position: spot.world });
		expect(errors).toEqual([]);
	});

	it('Escape while setting a path ends picking and keeps the points', async () => {
		const { page, errors } = await projects.newPage();
		await openAction(page, 'qm_000000c3_path', 'route');
		const input = page.getByTestId('path-input');
		await input.waitFor();
		expect(await input.getByTestId('path-note').textContent()).toBe('Path unset');

		await input.getByRole('button', { name: 'Set path' }).click();
		await expect.poll(() => input.textContent()).toContain('Click in map to add points for path');
		const first = await gridPointNear(page, 800, 300);
		const second = await gridPointNear(page, 950, 450);
		await page.mouse.click(first.view.x, first.view.y);
		await page.mouse.click(second.view.x, second.view.y);
		await expect.poll(async () => (await actionOf(page, 'route'))?.path).toEqual([first.world, second.world]);

		await page.keyboard.press('Escape');
		await input.getByRole('button', { name: 'Set path' }).waitFor();
		expect(await input.getByTestId('path-note').textContent()).toBe('Circle indicates start point');
		// Further clicks add nothing.
		await page.mouse.click(first.view.x, first.view.y);
		expect((await actionOf(page, 'route'))?.path).toEqual([first.world, second.world]);
		expect(errors).toEqual([]);
	});

	it('Escape pressed in a field or away from the map keeps the area input drawing', async () => {
		const { page, errors } = await projects.newPage();
		await openAction(page, 'qm_000000c5_escape', 'counted');
		const input = page.getByTestId('map-rectangle-area-input');
		const form = page.getByTestId('action-parameter-form');
		await input.waitFor();
		await expect.poll(async () => (await tools(page)).map((entry) => entry.tool)).toEqual(['pickArea']);
		const places: [string, () => Promise<void>][] = [
			['a select', () => form.getByRole('combobox', { name: 'Trigger type' }).focus()],
			['a number field', () => form.getByRole('spinbutton', { name: 'Play count' }).focus()],
			['the side panel, nothing focused', () => form.getByText('Trigger area').first().click()],
			// Over the map the key is the map's, but a mounted area input keeps its tool.
			['the map', () => page.mouse.move(900, 500)]
		];
		for (const [place, reach] of places) {
			await reach();
			await page.keyboard.press('Escape');
			await frames(page, 2);
			expect(
				(await tools(page)).map((entry) => entry.tool),
				place
			).toEqual(['pickArea']);
		}

		await input.getByRole('button', { name: 'Draw new area' }).click();
		const a = await gridPointNear(page, 800, 350);
		const b = await gridPointNear(page, 880, 410);
		await drag(page, a.view, b.view);
		await expect
			.poll(async () => (await actionOf(page, 'counted'))?.staticArea)
			.toEqual({
				x: (a.world.x + b.world.x) / 2,
				y: (a.world.y + b.world.y) / 2,
				width: b.world.x - a.world.x,
				height: b.world.y - a.world.y
			});
		expect(errors).toEqual([]);
	});

	it.each([
		['over the side panel', 'qm_000000c6_panel', { x: 200, y: 300 }],
		['outside the window', 'qm_000000c8_outside', { x: 1400, y: 400 }]
	])(
		'a drawing drag released %s ends where it was; the pointer coming back moves nothing',
		async (_, folder, off) => {
			const { page, errors } = await projects.newPage();
			await openAction(page, folder, 'add');
			const input = page.getByTestId('map-rectangle-area-input');
			await input.waitFor();
			await expect.poll(async () => (await tools(page)).map((entry) => entry.tool)).toEqual(['pickArea']);
			const original = (await actionOf(page, 'add'))?.staticArea;
			await input.getByRole('button', { name: 'Draw new area' }).click();
			const a = await gridPointNear(page, 800, 350);
			await page.mouse.move(a.view.x, a.view.y);
			await page.mouse.down();
			await page.mouse.move(900, 420, { steps: 4 });
			await page.mouse.move(off.x, off.y, { steps: 4 });
			await page.mouse.up();
			// While held, the drag follows the pointer as far as the map sees it; the release ends it
			// there, with the press point as one corner.
			await expect.poll(() => input.textContent()).toContain('Draw new area');
			await expect.poll(async () => (await actionOf(page, 'add'))?.staticArea).not.toEqual(original);
			const drawn = (await actionOf(page, 'add'))?.staticArea as Area;
			const corners = {
				x: [drawn.x - drawn.width / 2, drawn.x + drawn.width / 2],
				y: [drawn.y - drawn.height / 2, drawn.y + drawn.height / 2]
			};
			expect(corners.x).toContain(a.world.x);
			expect(corners.y).toContain(a.world.y);
			expect(drawn.width).toBeGreaterThan(40);

			// Back over the map with no button down, then a click beside the area.
			await page.mouse.move(1000, 600, { steps: 6 });
			await page.mouse.click(1100, 650);
			await frames(page);
			expect((await actionOf(page, 'add'))?.staticArea).toEqual(drawn);
			expect(await input.getByTestId('area-numbers').textContent()).toBe(
				`X: ${drawn.x} Y: ${drawn.y} W: ${drawn.width} H: ${drawn.height}`
			);
			expect(errors).toEqual([]);
		}
	);

	it('draws the path with its points and start circle while the input is shown, and removes it on leaving', async () => {
		const { page, errors } = await projects.newPage();
		await openAction(page, 'qm_000000c7_drawn_path', 'route');
		const input = page.getByTestId('path-input');
		await input.waitFor();
		await input.getByRole('button', { name: 'Set path' }).click();
		const first = await gridPointNear(page, 760, 300);
		const second = await gridPointNear(page, 960, 300);
		const third = await gridPointNear(page, 960, 480);
		for (const point of [first, second, third]) await page.mouse.click(point.view.x, point.view.y);
		await input.getByRole('button', { name: 'Done' }).click();
		await expect
			.poll(async () => (await actionOf(page, 'route'))?.path)
			.toEqual([first.world, second.world, third.world]);
		await page.mouse.move(1200, 700);
		await frames(page);

		const yellow = ([red, green, blue]: number[]) => red > 150 && green > 150 && blue < 100;
		const on = async (world: { x: number; y: number }) =>
			yellow(await pixelAt(page, await viewOf(page, world)));
		const middle = (p: { x: number; y: number }, q: { x: number; y: number }) => ({
			x: (p.x + q.x) / 2,
			y: (p.y + q.y) / 2
		});
		// Each point, the middle of each line and the start circle's rim; not the empty middle of the map.
		const drawn = [
			first.world,
			second.world,
			third.world,
			middle(first.world, second.world),
			middle(second.world, third.world),
			{ x: first.world.x, y: first.world.y + 8 }
		];
		for (const point of drawn) expect(await on(point), JSON.stringify(point)).toBe(true);
		expect(await on({ x: first.world.x + 40, y: first.world.y + 60 })).toBe(false);
		if (shots) await page.screenshot({ path: `${shots}/map-picker-path.png` });

		// Leaving the page takes the drawing away.
		await page.locator('nav[aria-label="Breadcrumb"]').getByText('On start').click();
		await page.waitForURL(/\/maps\/map-a(\?.*)?$/);
		await frames(page);
		expect(await on(second.world)).toBe(false);
		expect(errors).toEqual([]);
	});

	it('an NPC area is centred where an earlier action moved the NPC and dragged as offsets from it', async () => {
		const { page, errors } = await projects.newPage();
		await openAction(page, 'qm_000000c4_npc', 'near');
		const input = page.getByTestId('in-map-npc-area-input');
		await input.waitFor();
		const circle = input.getByTestId('map-circle-area-input');
		// The radius below 8 is shown lifted to 8, around the moved NPC.
		await expect.poll(() => circle.getByTestId('area-numbers').textContent()).toBe('X: 160 Y: 96 R: 8');
		await expect.poll(async () => (await tools(page)).map((entry) => entry.tool)).toContain('pickArea');
		// The camera was centred on the NPC; drag the circle by its centre (its edge is within 4 px of any other inside point).
		await frames(page);
		const from = await viewOf(page, { x: 160, y: 96 });
		const to = await viewOf(page, { x: 180, y: 108 });
		await drag(page, from, to);
		await expect
			.poll(async () => (await actionOf(page, 'near'))?.npcArea)
			.toEqual({ inMapNpcId: 'n1', xOffset: 20, yOffset: 12, radius: 8 });
		expect(await circle.getByTestId('area-numbers').textContent()).toBe('X: 180 Y: 108 R: 8');
		if (shots) await page.screenshot({ path: `${shots}/map-picker-npc-area.png` });
		expect(errors).toEqual([]);
	});
});
