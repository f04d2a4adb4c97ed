/**
 * The map editor frame in the real workspace routes, in Chromium on the browser storage back-end:
 * the tool bar, the side panel's tabs and palettes, the layers panel, the map selector and map
 * creation. Projects are written into the origin-private "projects" folder before they open.
 */
import { inflateSync } from 'node:zlib';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { pngFrom } from '../../scripts/lib/pixels.mjs';
import { editorScenesSource, findActiveMapSource, tileToViewportSource } from './app-stores';
import { startSession, type E2eSession } from './browser';

let session: E2eSession;
let context: BrowserContext | null = null;
const shots = process.env.QM_SCREENSHOTS;

beforeAll(async () => {
	session = await startSession();
});
afterAll(async () => {
	await context?.close();
	await session?.close();
});

const pickerScript = () => {
	(window as unknown as Record<string, unknown>).showDirectoryPicker = async () => {
		const opfs = await navigator.storage.getDirectory();
		return opfs.getDirectoryHandle('projects', { create: true });
	};
};

/** A page of the origin in a context whose projects folder is chosen once. */
async function newPage(): Promise<{ page: Page; errors: string[] }> {
	if (!context) {
		const opened = await session.newPage();
		await opened.context.addInitScript(pickerScript);
		await opened.page.goto(session.baseUrl + '/editor');
		await opened.page.getByRole('button', { name: 'Projects folder: /Not set' }).click();
		await opened.page.getByTestId('project-card').first().waitFor();
		await opened.page.close();
		context = opened.context;
	}
	const page = await context.newPage();
	await page.goto(session.baseUrl + '/favicon-16x16.png');
	const errors: string[] = [];
	page.on('pageerror', (error) => errors.push(error.message));
	return { page, errors };
}

function writeRootFile(page: Page, path: string, contents: string | number[]): Promise<void> {
	return page.evaluate(
		async ([segments, data]) => {
			let dir = await (
				await navigator.storage.getDirectory()
			).getDirectoryHandle('projects', { create: true });
			for (const part of segments.slice(0, -1)) dir = await dir.getDirectoryHandle(part, { create: true });
			const writable = await (
				await dir.getFileHandle(segments[segments.length - 1], { create: true })
			).createWritable();
			await writable.write(typeof data === 'string' ? data : new Uint8Array(data));
			await writable.close();
		},
		[path.split('/'), contents] as const
	);
}

async function readStory(page: Page, folder: string): Promise<Record<string, unknown>> {
	const text = await page.evaluate(async (name) => {
		const root = await (await navigator.storage.getDirectory()).getDirectoryHandle('projects');
		const dir = await root.getDirectoryHandle(name);
		return (await (await dir.getFileHandle('story.json')).getFile()).text();
	}, folder);
	return JSON.parse(text);
}

const layers = () => [
	{ id: 'details', name: 'Details layer', terrainGrid: {} },
	{ id: 'ground', name: 'Ground layer', terrainGrid: { '0': { '0': 'tileset__tiles__0' } } }
];

/** A project with two maps, a 16 px and a 32 px tileset, an autotile of each size and two map objects. */
function storyJson(storyId: string) {
	return JSON.stringify({
		storyName: 'Frame Story',
		metadata: { storyId, schemaVersion: 3 },
		maps: [
			{
				id: 'map-a',
				name: 'Meadow',
				tileSize: 16,
				terrainLayers: layers(),
				mapObjects: [],
				initialActions: [],
				storyEvents: []
			},
			{
				id: 'map-b',
				name: 'Cellar',
				tileSize: 16,
				terrainLayers: layers(),
				mapObjects: [],
				initialActions: [],
				storyEvents: []
			}
		],
		player: { startingMap: 'map-a' },
		terrainTilesets: [
			{ id: 'tiles', name: 'Meadow tiles', tileSize: 16, src: 'tiles.png' },
			{ id: 'big', name: 'Big tiles', tileSize: 32, src: 'tiles.png' }
		],
		terrains: [
			{
				id: 'grass',
				name: 'Grass',
				tileSize: 16,
				terrainSrc: 'tiles.png',
				autoTilesetSrc: 'tiles.png',
				terrainMode: 'wang'
			},
			{
				id: 'lava',
				name: 'Lava',
				tileSize: 32,
				terrainSrc: 'tiles.png',
				autoTilesetSrc: 'tiles.png',
				terrainMode: 'wang',
				metadata: { packName: 'Hot pack', author: 'Ann', license: '' }
			}
		],
		mapObjects: [
			{ id: 'tree', name: 'Tree', src: 'tiles.png', type: 'static', collisionBox: null },
			{ id: 'rock', name: 'Rock', src: 'tiles.png', type: 'static', collisionBox: null }
		]
	});
}

/** Writes the project (a 64 x 48 tileset image) and opens one of its routes. */
async function openProject(page: Page, folder: string, route: string) {
	await writeRootFile(page, `${folder}/story.json`, storyJson(folder.split('_')[1]));
	const png = pngFrom(64, 48, (x: number, y: number) => [x * 4, y * 5, 128, 255]);
	await writeRootFile(page, `${folder}/assets/tiles.png`, Array.from(png));
	await page.goto(`${session.baseUrl}/editor/${folder}${route}`);
	await page.getByTestId('map-editor-side-panel').waitFor();
}

const toolButton = (page: Page, name: string) =>
	page.getByTestId('map-toolbar').getByRole('button', { name, exact: true });

async function pressed(page: Page, name: string): Promise<boolean> {
	return (await toolButton(page, name).getAttribute('aria-pressed')) === 'true';
}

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
		await toolButton(page, 'Draw collision').click();
		await page.getByRole('button', { name: 'Events', exact: true }).click();
		// The tool bar belongs to the Map tab; the Events tab shows the events of the map.
		await expect.poll(() => page.getByTestId('map-toolbar').count()).toBe(0);
		expect(await page.getByTestId('side-panel-content').count()).toBe(1);
		await page.getByRole('button', { name: 'Map', exact: true }).click();
		await toolButton(page, 'Draw collision').waitFor();
		expect(await pressed(page, 'Draw collision')).toBe(true);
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
		expect(await big.getAttribute('title')).toBe('Incompatible tilesize with map');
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

/** The story's cells of one layer of a map, as saved in the project folder. */
async function savedCells(page: Page, folder: string, mapId: string, layerId: string) {
	const maps = (await readStory(page, folder)).maps as {
		id: string;
		terrainLayers: { id: string; terrainGrid: Record<string, Record<string, string>> }[];
	}[];
	return maps.find((map) => map.id === mapId)?.terrainLayers.find((layer) => layer.id === layerId)
		?.terrainGrid;
}

/** Finds the editor's active-map store once the map's scene runs. */
async function reachScenes(page: Page) {
	expect(await page.evaluate(`(${findActiveMapSource})()`)).toBe(true);
	await expect.poll(() => page.evaluate(`!!window.__qmActiveMap.scene?.toolsController`)).toBe(true);
}

const editorScenes = (page: Page) =>
	page.evaluate(`(${editorScenesSource})()`) as Promise<{ key: string; tool: string }[]>;

const tilePoint = (page: Page, x: number, y: number) =>
	page.evaluate(`(${tileToViewportSource})(${x}, ${y})`) as Promise<{ x: number; y: number }>;

/** The colour of one screen pixel, read from a 1 x 1 screenshot. */
async function pixelAt(page: Page, point: { x: number; y: number }): Promise<number[]> {
	const png = await page.screenshot({
		clip: { x: Math.round(point.x), y: Math.round(point.y), width: 1, height: 1 }
	});
	// Chunks after the 8-byte signature: length, type, data, CRC. One pixel: the filter byte changes nothing.
	let offset = 8;
	let colourType = 0;
	const data: Buffer[] = [];
	while (offset < png.length) {
		const length = png.readUInt32BE(offset);
		const type = png.toString('ascii', offset + 4, offset + 8);
		const body = png.subarray(offset + 8, offset + 8 + length);
		if (type === 'IHDR') colourType = body[9];
		if (type === 'IDAT') data.push(body);
		offset += 12 + length;
	}
	const raw = inflateSync(Buffer.concat(data));
	return Array.from(raw.subarray(1, colourType === 6 ? 5 : 4)).slice(0, 3);
}

/** Lets the game draw a few frames. */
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
		await writeRootFile(page, `${folder}/story.json`, storyJson('000000b6'));
		const png = pngFrom(64, 48, (x: number, y: number) => [x * 4, y * 5, 128, 255]);
		await writeRootFile(page, `${folder}/assets/tiles.png`, Array.from(png));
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
