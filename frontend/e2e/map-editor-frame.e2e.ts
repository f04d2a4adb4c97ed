/**
 * The map editor frame in the real workspace routes, in Chromium on the browser storage back-end:
 * the tool bar, the side panel's tabs and palettes, the layers panel, the map selector and map
 * creation. Projects are written into the origin-private "projects" folder before they open.
 */
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { pngFrom } from '../../scripts/lib/pixels.mjs';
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
		await toolButton(page, 'Draw tile').click();
		const panel = page.getByTestId('layer-panel');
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
				['Ground layer', 1],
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
