/**
 * The map editor frame in the real workspace routes, in Chromium on the browser storage back-end:
 * the tool bar, the side panel's tabs and palettes, the layers panel, the map selector and map
 * creation. Projects are written into the origin-private "projects" folder before they open.
 */
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startSession, type E2eSession } from './browser';
import {
	editorScenes,
	frameProjects,
	frames,
	pressed,
	reachScenes,
	readStory,
	savedCells,
	tilePoint,
	toolButton,
	storyJson
} from './frame-projects';
import { writeRootFile } from './projects-folder';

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

describe('the map editor frame', () => {
	it('lights each tool it selects and shows the palette that goes with it', async () => {
		const { page, errors } = await newPage();
		await openProject(page, 'qm_000000a1_tools', '/maps/map-a');
		const cases: [string, string | null][] = [
			['Draw tile', 'tileset-panel'],
			['Erase tile', 'tileset-panel'],
			['Place map object', 'map-object-panel'],
			['Move map object', 'map-object-panel'],
			['Erase map object', 'map-object-panel'],
			['Draw collision', null],
			['Move collision', null],
			['Erase collision', null],
			['Pan', null]
		];
		for (const [name, palette] of cases) {
			await toolButton(page, name).click();
			expect(await pressed(page, name), name).toBe(true);
			const others = await page.getByTestId('map-toolbar').locator('button[aria-pressed="true"]').count();
			expect(others, name).toBe(1);
			await expect
				.poll(() => page.getByTestId('side-panel-content').count(), { timeout: 5000 })
				.toBe(palette ? 1 : 0);
			if (palette) expect(await page.getByTestId(palette).count(), name).toBe(1);
		}
		// A shape from the menu lights the shape button, not Draw tile.
		await toolButton(page, 'Choose shape').click();
		await page.getByTestId('shape-menu').getByRole('button', { name: 'Ellipse' }).click();
		expect(await pressed(page, 'Ellipse')).toBe(true);
		expect(await pressed(page, 'Draw tile')).toBe(false);
		// The layers panel shows with the tile tools, the bottom layer active.
		const active = page.locator('[data-testid="layer-row"][data-active="true"]');
		expect(await active.textContent()).toContain('Ground layer');
		expect(errors).toEqual([]);
		await page.close();
	});

	it('Map -> Events -> Map gives back the last Map tool; Events always pans', async () => {
		const { page } = await newPage();
		await openProject(page, 'qm_000000a2_tabs', '/maps/map-a');
		await reachScenes(page);
		const sceneTools = async () => (await editorScenes(page)).map((scene) => scene.tool);
		await toolButton(page, 'Draw collision').click();
		await expect.poll(sceneTools).toEqual(['drawCollision']);
		await page.getByRole('button', { name: 'Events', exact: true }).click();
		// The tool bar belongs to the Map tab; the Events tab shows the events of the map and pans.
		await expect.poll(() => page.getByTestId('map-toolbar').count()).toBe(0);
		expect(await page.getByTestId('side-panel-content').count()).toBe(1);
		await expect.poll(sceneTools).toEqual(['panCamera']);
		await page.getByRole('button', { name: 'Map', exact: true }).click();
		await toolButton(page, 'Draw collision').waitFor();
		expect(await pressed(page, 'Draw collision')).toBe(true);
		await expect.poll(sceneTools).toEqual(['drawCollision']);
		await page.getByRole('button', { name: 'Events', exact: true }).click();
		await page.getByRole('button', { name: 'Map', exact: true }).click();
		await toolButton(page, 'Pan').click();
		await page.getByRole('button', { name: 'Events', exact: true }).click();
		await page.getByRole('button', { name: 'Map', exact: true }).click();
		expect(await pressed(page, 'Pan')).toBe(true);
		await page.close();
	});

	it('picks a 2 x 3 region of the tileset; the 32 px tileset is disabled with its reason', async () => {
		const { page } = await newPage();
		await openProject(page, 'qm_000000a3_picker', '/maps/map-a');
		await toolButton(page, 'Draw tile').click();
		const panel = page.getByTestId('tileset-panel');
		const big = panel.getByRole('tab', { name: 'Big tiles' });
		expect(await big.isDisabled()).toBe(true);
		// The reason shows as the tab's tooltip.
		await big.hover({ force: true });
		await expect.poll(() => page.getByRole('tooltip').textContent()).toBe('Incompatible tilesize with map');
		expect(await panel.getByRole('tab', { name: 'Meadow tiles' }).getAttribute('aria-selected')).toBe('true');

		const canvas = page.getByTestId('tileset-canvas');
		await expect.poll(async () => (await canvas.boundingBox())?.width ?? 0).toBe(128);
		const box = (await canvas.boundingBox())!;
		// Zoom 2: a tile is 32 screen pixels. Drag from tile (2, 2) up and left to tile (1, 0).
		await page.mouse.move(box.x + 2 * 32 + 5, box.y + 2 * 32 + 5);
		await page.mouse.down();
		await page.mouse.move(box.x + 32 + 5, box.y + 5, { steps: 3 });
		await page.mouse.up();
		if (shots) await page.screenshot({ path: `${shots}/map-editor-tileset.png` });
		// The yellow outline is drawn around the picked tiles (natural pixel 16..47 x 0..47).
		const outline = await canvas.evaluate((element: HTMLCanvasElement) => {
			const context = element.getContext('2d')!;
			const at = (x: number, y: number) => Array.from(context.getImageData(x, y, 1, 1).data);
			return { edge: at(16, 20), inside: at(30, 20) };
		});
		expect(outline.edge.slice(0, 3)).toEqual([255, 255, 0]);
		expect(outline.inside.slice(0, 3)).not.toEqual([255, 255, 0]);

		const picker = page.getByTestId('tileset-picker');
		const zoom = picker.getByTestId('tileset-zoom');
		for (let step = 0; step < 7; step++) await picker.getByRole('button', { name: 'Zoom out' }).click();
		expect(await zoom.textContent()).toBe('0.25');
		await picker.getByRole('button', { name: 'Zoom out' }).click();
		expect(await zoom.textContent()).toBe('1');
		await page.close();
	});

	it('lists autotiles of the map tile size first, searches them, and filters map objects', async () => {
		const { page } = await newPage();
		await openProject(page, 'qm_000000a4_palettes', '/maps/map-a');
		await toolButton(page, 'Draw tile').click();
		await page.getByRole('tab', { name: 'Autotile' }).click();
		const panel = page.getByTestId('autotile-panel');
		const lava = panel.getByRole('button', { name: 'Lava' });
		expect(await lava.isDisabled()).toBe(true);
		expect(await panel.textContent()).toContain('Incompatible tilesize with map');
		await panel.getByRole('button', { name: 'Grass' }).click();
		expect(await panel.getByRole('button', { name: 'Grass' }).getAttribute('aria-pressed')).toBe('true');
		await panel.getByPlaceholder('Search assets').fill('hot');
		expect(await panel.getByRole('button', { name: 'Grass' }).count()).toBe(0);
		expect(await lava.count()).toBe(1);
		await panel.getByPlaceholder('Search assets').fill('nothing like it');
		expect(await panel.textContent()).toContain('No autotiles found.');

		await toolButton(page, 'Place map object').click();
		const objects = page.getByTestId('map-object-panel');
		await objects.getByRole('button', { name: 'Rock' }).click();
		expect(await objects.getByRole('button', { name: 'Rock' }).getAttribute('aria-pressed')).toBe('true');
		await objects.getByPlaceholder('Search assets').fill('tr');
		expect(await objects.getByRole('button', { name: 'Rock' }).count()).toBe(0);
		expect(await objects.getByRole('button', { name: 'Tree' }).count()).toBe(1);
		// The story's map-object categories filter the cards.
		await objects.getByPlaceholder('Search assets').fill('');
		const categories = objects.getByRole('radiogroup', { name: 'Category' });
		expect(
			await categories
				.getByRole('radio')
				.evaluateAll((radios) => radios.map((r) => r.getAttribute('aria-label')))
		).toEqual(['Plants', 'Stones']);
		await categories.getByRole('radio', { name: 'Stones' }).check();
		expect(await objects.getByRole('button', { name: 'Tree' }).count()).toBe(0);
		expect(await objects.getByRole('button', { name: 'Rock' }).count()).toBe(1);
		await categories.getByRole('button', { name: 'Clear category' }).click();
		expect(await objects.getByRole('button', { name: 'Tree' }).count()).toBe(1);
		await page.close();
	});

	it('adds, renames, reorders and deletes layers without losing painted cells', async () => {
		const { page } = await newPage();
		const folder = 'qm_000000a5_layers';
		await openProject(page, folder, '/maps/map-a');
		await reachScenes(page);
		await toolButton(page, 'Draw tile').click();
		const panel = page.getByTestId('layer-panel');
		await page.getByTestId('tileset-canvas').waitFor();
		// Paint into the ground layer after the panel has shown it.
		const cell = await tilePoint(page, 5, 4);
		await page.mouse.click(cell.x, cell.y);
		await expect
			.poll(() => savedCells(page, folder, 'map-a', 'ground'))
			.toEqual({ '0': { '0': 'tileset__tiles__0' }, '5': { '4': 'tileset__tiles__0' } });
		await panel.getByRole('button', { name: '+ New layer' }).click();
		const rows = panel.getByTestId('layer-row');
		await expect.poll(() => rows.count()).toBe(3);
		expect(await rows.first().textContent()).toContain('New layer');
		expect(await rows.first().getAttribute('data-active')).toBe('true');

		// Rename it through its settings.
		await rows.first().getByRole('button', { name: 'Layer settings' }).click();
		const dialog = page.getByRole('dialog', { name: 'Configure layer' });
		await dialog.getByPlaceholder('Type here').fill('Clouds');
		await dialog.getByRole('button', { name: 'Done' }).click();
		await expect.poll(() => rows.first().textContent()).toContain('Clouds');

		// Drag "Ground layer" (last) to the top by its handle.
		const handle = rows.nth(2).getByRole('button', { name: /Drag to reorder/ });
		const from = (await handle.boundingBox())!;
		const to = (await rows.first().boundingBox())!;
		await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
		await page.mouse.down();
		await page.mouse.move(from.x + from.width / 2, to.y + 2, { steps: 12 });
		await page.mouse.move(from.x + from.width / 2, to.y + 1, { steps: 2 });
		// Released only once the list has taken the row's place at the top (the drag library
		// follows the pointer on its own timer, which a busy machine delays).
		await expect.poll(async () => (await rows.first().textContent()) ?? '').toContain('Ground layer');
		await page.mouse.up();
		await expect.poll(async () => (await rows.first().textContent()) ?? '').toContain('Ground layer');

		await expect
			.poll(async () => {
				const story = await readStory(page, folder);
				const map = (
					story.maps as { id: string; terrainLayers: { name: string; terrainGrid: object }[] }[]
				)[0];
				return map.terrainLayers.map((layer) => [layer.name, Object.keys(layer.terrainGrid).length]);
			})
			.toEqual([
				['Ground layer', 2],
				['Clouds', 0],
				['Details layer', 0]
			]);

		// Delete the ground layer; the active layer moves to one that exists.
		await rows.first().getByRole('button', { name: 'Layer settings' }).click();
		await page
			.getByRole('dialog', { name: 'Configure layer' })
			.getByRole('button', { name: 'Delete layer' })
			.click();
		await expect.poll(() => rows.count()).toBe(2);
		expect(await panel.locator('[data-active="true"]').count()).toBe(1);
		await page.close();
	});

	it('after "+ New layer" on one map, another map paints into a layer of its own; back again, the new layer', async () => {
		const { page, errors } = await newPage();
		const folder = 'qm_000000a8_layer_switch';
		await openProject(page, folder, '/maps/map-a');
		await reachScenes(page);
		await toolButton(page, 'Draw tile').click();
		await page.getByTestId('tileset-canvas').waitFor();
		const panel = page.getByTestId('layer-panel');
		await panel.getByRole('button', { name: '+ New layer' }).click();
		// The active row's name ("" while no row of the shown map is active).
		const active = () =>
			panel
				.locator('[data-testid="layer-row"][data-active="true"]')
				.allTextContents()
				.then((names) => names.join());
		await expect.poll(active).toContain('New layer');

		await page.getByTestId('map-selector').click();
		await page
			.getByTestId('map-selector-menu')
			.getByRole('menuitem', { name: /Cellar/ })
			.click();
		await page.waitForURL(/\/maps\/map-b$/);
		await expect.poll(() => page.getByTestId('map-selector').textContent()).toContain('Cellar');
		await expect.poll(active).toContain('Ground layer');
		await frames(page);
		const cell = await tilePoint(page, 3, 2);
		await page.mouse.click(cell.x, cell.y);
		await expect
			.poll(() => savedCells(page, folder, 'map-b', 'ground'))
			.toEqual({ '0': { '0': 'tileset__tiles__0' }, '3': { '2': 'tileset__tiles__0' } });
		if (shots) await page.screenshot({ path: `${shots}/map-editor-layer-per-map.png` });
		// The stroke is the one step to undo.
		const undo = page.getByRole('button', { name: /^Undo/ });
		expect(await undo.isEnabled()).toBe(true);
		await undo.click();
		await expect
			.poll(() => savedCells(page, folder, 'map-b', 'ground'))
			.toEqual({ '0': { '0': 'tileset__tiles__0' } });
		expect(await undo.isEnabled()).toBe(false);

		// Back on the first map its new layer is the one painted into.
		await page.getByTestId('map-selector').click();
		await page
			.getByTestId('map-selector-menu')
			.getByRole('menuitem', { name: /Meadow/ })
			.click();
		await page.waitForURL(/\/maps\/map-a$/);
		await expect.poll(active).toContain('New layer');
		expect(errors).toEqual([]);
		await page.close();
	});

	it('creates a map from the selector and lands on it with "Ground layer" active', async () => {
		const { page } = await newPage();
		const folder = 'qm_000000a6_create';
		await openProject(page, folder, '/maps/map-b');
		await page.getByTestId('map-selector').click();
		const menu = page.getByTestId('map-selector-menu');
		const meadow = menu.getByRole('menuitem', { name: /Meadow/ });
		expect(await meadow.textContent()).toContain('Start map');
		expect(await menu.getByRole('menuitem', { name: /Cellar/ }).getAttribute('class')).toContain(
			'btn-secondary'
		);
		await menu.getByRole('button', { name: '+ New map' }).click();
		const dialog = page.locator('#create-map-modal');
		expect(await dialog.getByPlaceholder('Map name').inputValue()).toBe('Map 3');
		expect(await dialog.getByPlaceholder('Tile size').inputValue()).toBe('16');
		await dialog.getByPlaceholder('Map name').fill('');
		await dialog.getByRole('radio', { name: '32' }).check();
		await dialog.getByRole('button', { name: 'Create map' }).click();
		await page.waitForURL(new RegExp(`/editor/${folder}/maps/(?!map-)[a-z0-9]+$`));
		await expect.poll(() => page.getByTestId('map-selector').textContent()).toContain('Untitled map');
		await toolButton(page, 'Draw tile').click();
		const active = page.locator('[data-testid="layer-row"][data-active="true"]');
		expect(await active.textContent()).toContain('Ground layer');
		await expect
			.poll(async () => {
				const maps = (await readStory(page, folder)).maps as { name: string; tileSize: number }[];
				return maps.map((map) => [map.name, map.tileSize]);
			})
			.toEqual([
				['Meadow', 16],
				['Cellar', 16],
				['Untitled map', 32]
			]);
		if (shots) await page.screenshot({ path: `${shots}/map-editor-frame.png` });
		await page.close();
	});

	it('"/maps" opens the map last active, even when it is not the start map', async () => {
		const { page } = await newPage();
		const folder = 'qm_000000a7_last';
		await writeRootFile(page, `${folder}/story.json`, storyJson('000000a7'));
		await page.evaluate(() => localStorage.setItem('000000a7:lastActiveMapId', 'map-b'));
		await page.goto(`${session.baseUrl}/editor/${folder}/maps`);
		await page.waitForURL(`${session.baseUrl}/editor/${folder}/maps/map-b`);
		await expect.poll(() => page.getByTestId('map-selector').textContent()).toContain('Cellar');
		await page.close();
	});
});
