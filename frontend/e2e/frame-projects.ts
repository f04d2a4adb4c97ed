/**
 * Projects for the map editor frame's browser tests: a two-map story with tilesets, autotiles and
 * map objects written into the origin-private "projects" folder, opened in the real workspace
 * routes, and probes of the running game (its map scenes, tile positions, screen pixels).
 */
import { inflateSync } from 'node:zlib';
import type { Page } from 'playwright-core';
import { expect } from 'vitest';
import { pngFrom } from '../../scripts/lib/pixels.mjs';
import { editorScenesSource, findActiveMapSource, tileToViewportSource } from './app-stores';
import type { E2eSession } from './browser';
import { projectsFolderPages, readStoryFile, writeRootFile } from './projects-folder';

/** Pages of one session's origin in a context whose projects folder is chosen once. */
export function frameProjects(session: E2eSession) {
	const pages = projectsFolderPages(session);
	return {
		/** A page of the origin, its page errors collected. */
		newPage: () => pages.newPage(),
		/** Writes the project (a 64 x 48 tileset image) and opens one of its routes. */
		async openProject(page: Page, folder: string, route: string) {
			await writeProject(page, folder);
			await page.goto(`${session.baseUrl}/editor/${encodeURIComponent(folder)}${route}`);
			await page.getByTestId('map-editor-side-panel').waitFor();
		},
		close: () => pages.close()
	};
}

export const readStory = (page: Page, folder: string) => readStoryFile(page, folder);

const layers = () => [
	{ id: 'details', name: 'Details layer', terrainGrid: {} },
	{ id: 'ground', name: 'Ground layer', terrainGrid: { '0': { '0': 'tileset__tiles__0' } } }
];

/** A project with two maps, a 16 px and a 32 px tileset, an autotile of each size and two map objects of two categories. */
export function storyJson(storyId: string) {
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
			{
				id: 'tree',
				name: 'Tree',
				src: 'tiles.png',
				type: 'static',
				collisionBox: null,
				metadata: { category: 'Plants' }
			},
			{
				id: 'rock',
				name: 'Rock',
				src: 'tiles.png',
				type: 'static',
				collisionBox: null,
				metadata: { category: 'Stones' }
			}
		]
	});
}

/** Writes the story and its tileset image into a project folder. */
export async function writeProject(page: Page, folder: string): Promise<void> {
	await writeRootFile(page, `${folder}/story.json`, storyJson(folder.split('_')[1]));
	const png = pngFrom(64, 48, (x: number, y: number) => [x * 4, y * 5, 128, 255]);
	await writeRootFile(page, `${folder}/assets/tiles.png`, Array.from(png));
}

export const toolButton = (page: Page, name: string) =>
	page.getByTestId('map-toolbar').getByRole('button', { name, exact: true });

export async function pressed(page: Page, name: string): Promise<boolean> {
	return (await toolButton(page, name).getAttribute('aria-pressed')) === 'true';
}

/** The story's cells of one layer of a map, as saved in the project folder. */
export async function savedCells(page: Page, folder: string, mapId: string, layerId: string) {
	const maps = (await readStory(page, folder)).maps as {
		id: string;
		terrainLayers: { id: string; terrainGrid: Record<string, Record<string, string>> }[];
	}[];
	return maps.find((map) => map.id === mapId)?.terrainLayers.find((layer) => layer.id === layerId)
		?.terrainGrid;
}

/** Finds the editor's active-map store once the map's scene runs. */
export async function reachScenes(page: Page) {
	expect(await page.evaluate(`(${findActiveMapSource})()`)).toBe(true);
	await expect.poll(() => page.evaluate(`!!window.__qmActiveMap.scene?.toolsController`)).toBe(true);
}

export const editorScenes = (page: Page) =>
	page.evaluate(`(${editorScenesSource})()`) as Promise<{ key: string; tool: string }[]>;

export const tilePoint = (page: Page, x: number, y: number) =>
	page.evaluate(`(${tileToViewportSource})(${x}, ${y})`) as Promise<{ x: number; y: number }>;

/** The colour of one screen pixel, read from a 1 x 1 screenshot. */
export async function pixelAt(page: Page, point: { x: number; y: number }): Promise<number[]> {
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
export const frames = (page: Page, n = 4) =>
	page.evaluate(
		(count) =>
			new Promise<void>((resolve) => {
				let left = count;
				const step = () => (--left <= 0 ? resolve() : requestAnimationFrame(step));
				requestAnimationFrame(step);
			}),
		n
	);
