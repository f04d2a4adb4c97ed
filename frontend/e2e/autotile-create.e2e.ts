/**
 * Creating an autotile from the map editor's palette in the real workspace (Chromium, browser
 * storage back-end): "+ Create terrain", upload a Wang source, "Create autotile", paint a 3 x 3
 * block with it, and the map shows the sheet's joined tiles; `story.json` names the sheet's file.
 */
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startSession, type E2eSession } from './browser';
import {
	frameProjects,
	frames,
	pixelAt,
	reachScenes,
	readStory,
	savedCells,
	tilePoint,
	toolButton
} from './frame-projects';
import { blockSheetTiles, syntheticSourcePng } from './autotile-page/source-png';
import { quarterColour } from './autotile-page/source';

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

interface SavedAutotile {
	id: string;
	name: string;
	tileSize: number;
	terrainSrc: string;
	autoTilesetSrc: string;
	terrainMode: string;
}

/** Colours (RGB) of a project file image at pixel positions, decoded in the page. */
function fileColours(page: Page, path: string, points: [number, number][]): Promise<number[][]> {
	return page.evaluate(
		async ([segments, at]) => {
			let dir = await (await navigator.storage.getDirectory()).getDirectoryHandle('projects');
			for (const part of segments.slice(0, -1)) dir = await dir.getDirectoryHandle(part);
			const file = await (await dir.getFileHandle(segments[segments.length - 1])).getFile();
			const bitmap = await createImageBitmap(file);
			const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
			const context = canvas.getContext('2d')!;
			context.drawImage(bitmap, 0, 0);
			return at.map(([x, y]) => Array.from(context.getImageData(x, y, 1, 1).data).slice(0, 3));
		},
		[path.split('/'), points] as const
	);
}

// The centre of each quarter of a tile, as a fraction of the tile.
const quarterCentres: [number, number][] = [
	[0.25, 0.25],
	[0.75, 0.25],
	[0.25, 0.75],
	[0.75, 0.75]
];

describe('creating an autotile from the map editor palette', () => {
	it('creates, selects and paints the new autotile, drawn from its generated sheet', async () => {
		const { page, errors } = await projects.newPage();
		const folder = 'qm_000000b1_autotiles';
		await projects.openProject(page, folder, '/maps/map-a');
		await reachScenes(page);
		await toolButton(page, 'Draw tile').click();
		await page.getByRole('tab', { name: 'Autotile' }).click();
		await page.getByTestId('autotile-panel').getByRole('button', { name: '+ Create terrain' }).click();

		const dialog = page.getByRole('dialog', { name: 'Create autotile' });
		await dialog.waitFor();
		expect(await dialog.locator('strong').textContent()).toBe('16px autotile');
		await dialog.locator('input[type="file"]').setInputFiles({
			name: 'Cliff edge.png',
			mimeType: 'image/png',
			buffer: Buffer.from(syntheticSourcePng(16, 5))
		});
		await dialog.getByRole('img', { name: 'Auto tileset preview' }).waitFor();
		expect(await dialog.getByPlaceholder('Name...').inputValue()).toBe('Cliff edge');
		if (shots) await page.screenshot({ path: `${shots}/autotile-create-dialog.png` });
		await dialog.getByRole('button', { name: 'Create autotile' }).click();
		await dialog.waitFor({ state: 'hidden' });

		// Selected for painting at once.
		const card = page.getByTestId('autotile-panel').getByRole('button', { name: 'Cliff edge' });
		await expect.poll(() => card.getAttribute('aria-pressed')).toBe('true');
		await expect
			.poll(async () => ((await readStory(page, folder)).terrains as SavedAutotile[]).length)
			.toBe(3);
		const saved = ((await readStory(page, folder)).terrains as SavedAutotile[])[2];
		expect(saved).toEqual({
			id: expect.stringMatching(/^[a-z0-9]{1,8}$/),
			name: 'Cliff edge',
			tileSize: 16,
			terrainSrc: expect.stringMatching(/^asset-[a-z0-9]+-Cliff-edge\.png$/),
			autoTilesetSrc: expect.stringMatching(/^autotile-[a-z0-9]+-blob$/),
			terrainMode: 'wang'
		});

		// The game restarted with the new sheet; paint a 3 x 3 block cell by cell.
		await expect
			.poll(() => page.evaluate(`!!window.__qmActiveMap.scene?.textures.exists(${JSON.stringify(saved.id)})`))
			.toBe(true);
		await reachScenes(page);
		// The restart shows the game again only once the scene exists: until then a click hits no canvas.
		await expect
			.poll(() => page.evaluate(`document.getElementById('game')?.style.visibility !== 'hidden'`))
			.toBe(true);
		await frames(page);
		for (let y = 3; y <= 5; y++)
			for (let x = 3; x <= 5; x++) {
				const point = await tilePoint(page, x, y);
				await page.mouse.click(point.x, point.y);
			}
		const away = await tilePoint(page, 12, 9);
		await page.mouse.move(away.x, away.y);
		await frames(page, 6);
		if (shots) await page.screenshot({ path: `${shots}/autotile-painted-block.png` });

		// Saved once the autosave has caught up with the last click.
		const block = Object.fromEntries(
			['3', '4', '5'].map((x) => [x, { '3': saved.id, '4': saved.id, '5': saved.id }])
		);
		await expect.poll(() => savedAutotileCells(page, folder)).toEqual(block);

		// Each quarter of the centre, the top edge's middle and the top-left corner shows the sheet
		// tile the renderer picks for it, as the generated file holds it.
		const shown: [string, [number, number], [number, number]][] = [
			['centre', [4, 4], blockSheetTiles.centre],
			['top edge', [4, 3], blockSheetTiles.topEdge],
			['top-left corner', [3, 3], blockSheetTiles.topLeft]
		];
		for (const [name, [cx, cy], [sx, sy]] of shown) {
			const sheet = await fileColours(
				page,
				`${folder}/assets/${saved.autoTilesetSrc}`,
				quarterCentres.map(([fx, fy]) => [Math.floor((sx + fx) * 16), Math.floor((sy + fy) * 16)])
			);
			const points = await Promise.all(
				quarterCentres.map(([fx, fy]) => tilePoint(page, cx + fx - 0.5, cy + fy - 0.5))
			);
			await expect
				.poll(() => Promise.all(points.map((point) => pixelAt(page, point))), { message: name })
				.toEqual(sheet);
		}
		// And those sheet tiles are the island's: the centre is all interior (island tile [1, 1]), the
		// top edge's middle the island's top middle [1, 0].
		const centre = await fileColours(page, `${folder}/assets/${saved.autoTilesetSrc}`, [
			[9 * 16 + 4, 2 * 16 + 4]
		]);
		expect(centre).toEqual([quarterColour(1, 1, 0).slice(0, 3)]);
		expect(errors).toEqual([]);
		await page.close();
	});
});

/** The saved autotile cells of map A's ground layer (its tileset tiles left out). */
async function savedAutotileCells(page: Page, folder: string) {
	const grid = (await savedCells(page, folder, 'map-a', 'ground')) ?? {};
	const cells: Record<string, Record<string, string>> = {};
	for (const [x, column] of Object.entries(grid)) {
		const kept = Object.entries(column).filter(([, value]) => !value.startsWith('tileset__'));
		if (kept.length > 0) cells[x] = Object.fromEntries(kept);
	}
	return cells;
}
