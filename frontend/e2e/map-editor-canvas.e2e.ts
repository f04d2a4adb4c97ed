/**
 * The map editor frame working on the game in the real workspace routes, in Chromium on the browser
 * storage back-end: the tool bar sets the tool of every map scene, tileset stamps, a stroke released
 * over the bottom bar, deleting and hiding layers, and the project folder's name in navigations.
 */
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startSession, type E2eSession } from './browser';
import {
	editorScenes,
	frameProjects,
	frames,
	pixelAt,
	reachScenes,
	readStory,
	savedCells,
	tilePoint,
	toolButton,
	writeProject
} from './frame-projects';

let session: E2eSession;
let projects: ReturnType<typeof frameProjects>;
const shots = process.env.QM_SCREENSHOTS;

beforeAll(async () => {
	session = await startSession();
	projects = frameProjects(session);
});
afterAll(async () => {
	await projects?.close();
	await session?.close();
});

const newPage = () => projects.newPage();
const openProject = (page: Page, folder: string, route: string) => projects.openProject(page, folder, route);

describe('the map editor frame over the game', () => {
	it('sets the tool of each tool bar button on every map scene, the sleeping one too', async () => {
		const { page, errors } = await newPage();
		await openProject(page, 'qm_000000b1_scenes', '/maps/map-a');
		await reachScenes(page);
		// Visit the second map through the selector: its scene starts, the first one sleeps.
		await page.getByTestId('map-selector').click();
		await page
			.getByTestId('map-selector-menu')
			.getByRole('menuitem', { name: /Cellar/ })
			.click();
		await page.waitForURL(/\/maps\/map-b$/);
		await expect
			.poll(async () => (await editorScenes(page)).map((scene) => scene.key).sort())
			.toEqual(['map-a', 'map-b']);

		const cases: [string, string][] = [
			['Draw tile', 'tileDraw'],
			['Pan', 'panCamera'],
			['Erase tile', 'tileErase'],
			['Place map object', 'placeMapObject'],
			['Move map object', 'moveMapObject'],
			['Erase map object', 'eraseMapObject'],
			['Draw collision', 'drawCollision'],
			['Move collision', 'moveCollision'],
			['Erase collision', 'eraseCollision'],
			['Rectangle', 'tileDraw']
		];
		for (const [name, tool] of cases) {
			await toolButton(page, name).click();
			await expect
				.poll(async () => (await editorScenes(page)).map((scene) => scene.tool), { timeout: 5000 })
				.toEqual([tool, tool]);
		}
		// The shape menu picks its shape and the draw tool together.
		await toolButton(page, 'Pan').click();
		await toolButton(page, 'Choose shape').click();
		await page.getByTestId('shape-menu').getByRole('button', { name: 'Ellipse' }).click();
		await expect
			.poll(async () => (await editorScenes(page)).map((scene) => scene.tool))
			.toEqual(['tileDraw', 'tileDraw']);
		expect(errors).toEqual([]);
		await page.close();
	});

	it('stamps a 2 x 3 region picked in the tileset where the map is clicked, and saves it', async () => {
		const { page, errors } = await newPage();
		const folder = 'qm_000000b2_stamp';
		await openProject(page, folder, '/maps/map-a');
		await reachScenes(page);
		await toolButton(page, 'Draw tile').click();
		const canvas = page.getByTestId('tileset-canvas');
		await expect.poll(async () => (await canvas.boundingBox())?.width ?? 0).toBe(128);
		const box = (await canvas.boundingBox())!;
		// Zoom 2: a tile is 32 screen pixels. Columns 1-2, rows 0-2.
		await page.mouse.move(box.x + 32 + 5, box.y + 5);
		await page.mouse.down();
		await page.mouse.move(box.x + 2 * 32 + 20, box.y + 2 * 32 + 20, { steps: 3 });
		await page.mouse.up();

		// The stamp hangs from the tile under the pointer: its middle row, its left column.
		const target = await tilePoint(page, 6, 5);
		await page.mouse.move(target.x, target.y);
		await page.mouse.click(target.x, target.y);
		const id = (x: number, y: number) => `tileset__tiles__${x + y * 100000}`;
		await expect
			.poll(() => savedCells(page, folder, 'map-a', 'ground'))
			.toEqual({
				'0': { '0': id(0, 0) },
				'6': { '4': id(1, 0), '5': id(1, 1), '6': id(1, 2) },
				'7': { '4': id(2, 0), '5': id(2, 1), '6': id(2, 2) }
			});
		expect(await savedCells(page, folder, 'map-a', 'details')).toEqual({});
		// The game draws the stamped tiles: the tileset's blue channel is 128 everywhere.
		await page.mouse.move(5, 5);
		await frames(page);
		expect((await pixelAt(page, await tilePoint(page, 7, 6)))[2]).toBe(128);
		expect((await pixelAt(page, await tilePoint(page, 8, 6)))[2]).not.toBe(128);
		if (shots) await page.screenshot({ path: `${shots}/map-editor-stamp.png` });
		expect(errors).toEqual([]);
		await page.close();
	});

	it('ends a stroke released over the bottom bar: hovering the map afterwards paints nothing', async () => {
		const { page, errors } = await newPage();
		const folder = 'qm_000000b3_release';
		await openProject(page, folder, '/maps/map-a');
		await reachScenes(page);
		await toolButton(page, 'Draw tile').click();
		// The picker gives the stamp its first tile when it opens.
		await page.getByTestId('tileset-canvas').waitFor();
		const start = await tilePoint(page, 2, 3);
		const end = await tilePoint(page, 5, 3);
		await page.mouse.move(start.x, start.y);
		await page.mouse.down();
		await page.mouse.move(end.x, end.y, { steps: 8 });
		// Released over the tool bar's group (between its buttons), off the canvas.
		const bar = (await page.getByTestId('map-toolbar').boundingBox())!;
		await page.mouse.move(bar.x + 1, bar.y + bar.height / 2, { steps: 4 });
		await page.mouse.up();
		// Everything the drag crossed is painted, the tiles on its way under the bar included.
		const cellsOf = (grid: Record<string, Record<string, string>> | undefined) =>
			Object.entries(grid ?? {}).flatMap(([x, column]) => Object.keys(column).map((y) => `${x},${y}`));
		await expect
			.poll(async () => cellsOf(await savedCells(page, folder, 'map-a', 'ground')))
			.toEqual(expect.arrayContaining(['0,0', '2,3', '3,3', '4,3', '5,3']));
		await frames(page);
		const released = await savedCells(page, folder, 'map-a', 'ground');
		// The hover crosses other tiles of the map without a button down.
		for (const [x, y] of [
			[3, 6],
			[8, 6],
			[8, 1]
		]) {
			const point = await tilePoint(page, x, y);
			await page.mouse.move(point.x, point.y, { steps: 6 });
		}
		await frames(page);
		await new Promise((done) => setTimeout(done, 1500));
		expect(await savedCells(page, folder, 'map-a', 'ground')).toEqual(released);
		// The stroke was one step: one Ctrl+Z takes all of it back.
		await page.keyboard.press('Control+z');
		await expect
			.poll(() => savedCells(page, folder, 'map-a', 'ground'))
			.toEqual({ '0': { '0': 'tileset__tiles__0' } });
		expect(errors).toEqual([]);
		await page.close();
	});

	it('deletes a painted layer and brings it back with its cells on Ctrl+Z', async () => {
		const { page, errors } = await newPage();
		const folder = 'qm_000000b4_undelete';
		await openProject(page, folder, '/maps/map-a');
		await reachScenes(page);
		await toolButton(page, 'Draw tile').click();
		await page.getByTestId('tileset-canvas').waitFor();
		const cell = await tilePoint(page, 4, 2);
		await page.mouse.click(cell.x, cell.y);
		const painted = { '0': { '0': 'tileset__tiles__0' }, '4': { '2': 'tileset__tiles__0' } };
		await expect.poll(() => savedCells(page, folder, 'map-a', 'ground')).toEqual(painted);
		await page.mouse.move(5, 5);
		await frames(page);
		const shown = await pixelAt(page, cell);
		expect(shown[2]).toBe(128);

		const rows = page.getByTestId('layer-panel').getByTestId('layer-row');
		await rows.nth(1).getByRole('button', { name: 'Layer settings' }).click();
		await page
			.getByRole('dialog', { name: 'Configure layer' })
			.getByRole('button', { name: 'Delete layer' })
			.click();
		await expect.poll(() => rows.count()).toBe(1);
		await expect.poll(() => savedCells(page, folder, 'map-a', 'ground')).toBeUndefined();
		// Painting goes to a layer that exists.
		expect(await page.locator('[data-testid="layer-row"][data-active="true"]').textContent()).toContain(
			'Details layer'
		);
		await frames(page);
		expect(await pixelAt(page, cell)).not.toEqual(shown);

		await page.keyboard.press('Control+z');
		await expect.poll(() => rows.count()).toBe(2);
		expect(await rows.nth(1).textContent()).toContain('Ground layer');
		await expect.poll(() => savedCells(page, folder, 'map-a', 'ground')).toEqual(painted);
		const order = ((await readStory(page, folder)).maps as { terrainLayers: { id: string }[] }[])[0]
			.terrainLayers;
		expect(order.map((layer) => layer.id)).toEqual(['details', 'ground']);
		await frames(page);
		expect(await pixelAt(page, cell)).toEqual(shown);
		expect(errors).toEqual([]);
		await page.close();
	});

	it('keeps a folder name with "#", "%" and spaces whole in every navigation of the frame', async () => {
		const { page, errors } = await newPage();
		const folder = 'qm_000000b6_odd #1 100%';
		const encoded = encodeURIComponent(folder);
		await writeProject(page, folder);
		const mapRoute = (mapId: string) => `${session.baseUrl}/editor/${encoded}/maps/${mapId}`;
		await page.goto(mapRoute('map-a'));

		await page.getByTestId('map-editor-side-panel').waitFor();

		await page.getByTestId('map-selector').click();
		await page
			.getByTestId('map-selector-menu')
			.getByRole('menuitem', { name: /Cellar/ })
			.click();
		await expect.poll(() => page.url()).toBe(mapRoute('map-b'));
		await expect.poll(() => page.getByTestId('map-selector').textContent()).toContain('Cellar');

		const edits: [string, string, string, string][] = [
			['Draw tile', 'Edit tilesets', 'tilesets', 'Tilesets'],
			['Draw tile', 'Edit terrains', 'autotiles', 'Autotiles'],
			['Place map object', 'Edit map objects', 'map-objects', 'Map objects']
		];
		for (const [tool, button, segment, category] of edits) {
			await toolButton(page, tool).click();
			if (button === 'Edit terrains') await page.getByRole('tab', { name: 'Autotile' }).click();
			await page.getByRole('button', { name: button }).click();
			await expect
				.poll(() => page.url())
				.toBe(`${session.baseUrl}/editor/${encoded}/project-assets/${segment}`);
			// The same project's asset pages, on the category of the button.
			const nav = page.getByTestId('project-page-nav');
			await expect
				.poll(() => nav.getByRole('button', { name: category, exact: true }).getAttribute('class'))
				.toContain('font-semibold');
			// The assets page shows that category's list.
			await expect
				.poll(() => page.getByTestId('project-assets-page').getByRole('heading').first().textContent())
				.toBe(category);
			await page.goBack();
			await expect.poll(() => page.url()).toBe(mapRoute('map-b'));
		}

		await page.getByTestId('map-selector').click();
		await page.getByTestId('map-selector-menu').getByRole('button', { name: '+ New map' }).click();
		await page.locator('#create-map-modal').getByRole('button', { name: 'Create map' }).click();
		await expect.poll(() => page.url()).toMatch(new RegExp(`/editor/${encoded}/maps/(?!map-)[a-z0-9]+$`));
		await expect.poll(() => page.getByTestId('map-selector').textContent()).toContain('Map 3');
		expect(errors).toEqual([]);
		await page.close();
	}, 120_000);

	it('hides a layer in the game view with its eye button, without saving it', async () => {
		const { page, errors } = await newPage();
		const folder = 'qm_000000b5_hide';
		await openProject(page, folder, '/maps/map-a');
		await reachScenes(page);
		await toolButton(page, 'Draw tile').click();
		await page.getByTestId('layer-panel').waitFor();
		await page.mouse.move(5, 5);
		await frames(page);
		// The map's one painted cell, (0, 0) of the ground layer.
		const cell = await tilePoint(page, 0, 0);
		const shown = await pixelAt(page, cell);
		expect(shown[2]).toBe(128);
		const ground = page.getByTestId('layer-row').filter({ hasText: 'Ground layer' });
		await ground.getByRole('button', { name: 'Hide layer' }).click();
		await frames(page);
		expect((await pixelAt(page, cell))[2]).not.toBe(128);
		expect(await ground.getByRole('button', { name: 'Show layer' }).textContent()).toContain(
			'visibility_off'
		);
		await ground.getByRole('button', { name: 'Show layer' }).click();
		await frames(page);
		expect(await pixelAt(page, cell)).toEqual(shown);
		// Visibility is the screen's business: the saved layer keeps its cell.
		expect(await savedCells(page, folder, 'map-a', 'ground')).toEqual({ '0': { '0': 'tileset__tiles__0' } });
		expect(errors).toEqual([]);
		await page.close();
	});
});
