/**
 * Autotile sheets generated in Chromium, checked pixel by pixel against tables written out here
 * from the layout rules (not taken from the generator's own tables): synthetic sources in which
 * every quarter of every source tile has its own flat colour, at an even and an odd tile size.
 */
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startSession, type E2eSession } from './browser';
import { testPageRoot } from './test-pages/roots';
import type { AutotilePageProbe } from './autotile-page/entry';
import { quarterColour } from './autotile-page/source';
import { syntheticSourcePng } from './autotile-page/source-png';

declare const __autotilePage: AutotilePageProbe;

let session: E2eSession;
// One page serves every case: the generator keeps nothing between calls.
let page: Page;
let errors: string[];
beforeAll(async () => {
	session = await startSession(testPageRoot('autotile-page'));
	({ page, errors } = await session.newPage());
	await page.goto(session.baseUrl + '/', { waitUntil: 'domcontentloaded' });
	await page.waitForFunction(() => '__autotilePage' in window);
}, 120_000);
afterAll(async () => {
	await session?.close();
});

type Tile = [number, number];
type Rgba = [number, number, number, number];

// For every sheet tile, the base tile (0 outer corner, 1 vertical edge, 2 horizontal edge,
// 3 inner corner, 4 interior) of its quarters TL, TR, BL, BR; dashes for the empty tile.
const quarterSources = [
	'0011 0213 2233 2031 4333 2234 2243 3433 0214 3344 2244 2041',
	'1111 1313 3333 3131 1314 3444 4344 3141 1414 3443 ---- 4343',
	'1100 1302 3322 3120 1413 4434 4443 4131 3434 4444 4334 4141',
	'0000 0202 2222 2020 3343 3422 4322 3334 1402 4422 4433 4120'
].map((row) => row.split(' '));

// Two-by-three sources: the source tile of each quarter of base tiles 0, 1, 2 and 4.
const baseFrom: Record<number, Tile[]> = {
	0: [
		[0, 1],
		[1, 1],
		[0, 2],
		[1, 2]
	],
	1: [
		[0, 2],
		[1, 2],
		[0, 1],
		[1, 1]
	],
	2: [
		[1, 1],
		[0, 1],
		[1, 2],
		[0, 2]
	],
	4: [
		[1, 2],
		[0, 2],
		[1, 1],
		[0, 1]
	]
};

// Wang tile [c, r] → the island tile of each quarter, row by row ("c,r" pairs).
const wangParts = [
	['0,0 2,0 0,1 2,1', '0,0 0,0 0,0 0,0', '1,0 1,0 1,0 1,0', '2,0 2,0 2,0 2,0'],
	['0,1 2,1 0,1 2,1', '0,1 0,1 0,1 0,1', '1,1 1,1 1,1 1,1', '2,1 2,1 2,1 2,1'],
	['0,1 2,1 0,2 2,2', '0,2 0,2 0,2 0,2', '1,2 1,2 1,2 1,2', '2,2 2,2 2,2 2,2'],
	['0,0 2,0 0,2 2,2', '0,0 0,0 0,2 0,2', '1,0 1,0 1,2 1,2', '2,0 2,0 2,2 2,2']
].map((row) => row.map((cell) => cell.split(' ').map((pair) => pair.split(',').map(Number) as Tile)));

// The Wang tile copied into each sheet tile.
const wangMap = [
	'0,0 1,0 2,0 3,0 2,1 2,0 2,0 2,1 1,0 2,1 2,0 3,0',
	'0,1 1,1 2,1 3,1 1,1 2,1 2,1 3,1 1,1 2,1 -- 2,1',
	'0,2 1,2 2,2 3,2 1,1 2,1 2,1 3,1 2,1 2,1 2,1 3,1',
	'0,3 1,3 2,3 3,3 2,1 2,2 2,2 2,1 1,2 2,2 2,1 3,2'
].map((row) => row.split(' ').map((pair) => (pair === '--' ? null : (pair.split(',').map(Number) as Tile))));

const wangInnerCorner: Tile[] = [
	[4, 1],
	[3, 1],
	[4, 0],
	[3, 0]
];

// Sources wider than 3 tiles: sheet tile ← source tile, drawn whole over the assembled tile.
const wangExtras: [Tile, Tile][] = [
	[
		[9, 1],
		[4, 2]
	],
	[
		[10, 2],
		[3, 2]
	],
	[
		[6, 2],
		[3, 0]
	],
	[
		[5, 2],
		[4, 0]
	],
	[
		[6, 1],
		[3, 1]
	],
	[
		[5, 1],
		[4, 1]
	]
];

const previewLayout = [
	[-1, -1, 0],
	[-1, 36, 14, 38, -1, -1, -1, -1, -1, 0],
	[-1, -1, 23, -1, -1, -1, -1, -1, -1, 16, 11],
	[-1, -1, -1, -1, 35, -1, 36, 37, 5, 17, 22, 38],
	[8, 11, -1, -1, -1, -1, -1, -1, 43, 45, 46],
	[20, 34, -1, 0, -1, -1, -1, -1, -1, 23],
	[20, 18, 10, 9, 11, -1, 8, 11],
	[20, 32, 32, 32, 34, -1, 43, 33, 11],
	[43, 44, 44, 44, 46, -1, -1, 43, 46]
];

const transparent: Rgba = [0, 0, 0, 0];
const colourOf = ([c, r]: Tile, quarter: number) => quarterColour(c, r, quarter);

/** The colour the rules give quarter q of sheet tile [c, r]; null for the empty tile. */
function expectedQuarter(mode: string, columns: number, [c, r]: Tile, quarter: number): Rgba | null {
	const kinds = quarterSources[r][c];
	if (kinds === '----') return null;
	const kind = Number(kinds[quarter]);
	if (mode === 'rpgmaker')
		return kind === 3 ? colourOf([1, 0], quarter) : colourOf(baseFrom[kind][quarter], quarter);
	const extra = columns > 3 ? wangExtras.find(([sheet]) => sheet[0] === c && sheet[1] === r) : undefined;
	if (extra) return colourOf(extra[1], quarter);
	if (kind === 3) return columns > 3 ? colourOf(wangInnerCorner[quarter], quarter) : transparent;
	const [wc, wr] = wangMap[r][c]!;
	return colourOf(wangParts[wr][wc][quarter], quarter);
}

interface Pixels {
	width: number;
	height: number;
	rgba: string;
}

const decode = (pixels: Pixels) => Buffer.from(pixels.rgba, 'base64');

/** Quarter q of a tile of size T, split at floor(T / 2): [x, y, width, height] inside the tile. */
function quarterBox(tileSize: number, quarter: number): [number, number, number, number] {
	const h = Math.floor(tileSize / 2);
	const right = quarter % 2 === 1;
	const bottom = quarter >= 2;
	return [right ? h : 0, bottom ? h : 0, right ? tileSize - h : h, bottom ? tileSize - h : h];
}

/** The distinct colours inside a rectangle of an image. */
function coloursIn(pixels: Pixels, x0: number, y0: number, width: number, height: number): string[] {
	const data = decode(pixels);
	const seen = new Set<string>();
	for (let y = y0; y < y0 + height; y++)
		for (let x = x0; x < x0 + width; x++) {
			const i = (y * pixels.width + x) * 4;
			seen.add(Array.from(data.subarray(i, i + 4)).join(','));
		}
	return [...seen];
}

/** Every sheet quarter that differs from the rules, as "[c, r] q: got … want …". */
function sheetFaults(sheet: Pixels, mode: string, tileSize: number, columns: number): string[] {
	const faults: string[] = [];
	for (let r = 0; r < 4; r++)
		for (let c = 0; c < 12; c++)
			for (let q = 0; q < 4; q++) {
				const want = expectedQuarter(mode, columns, [c, r], q) ?? transparent;
				const [x, y, w, h] = quarterBox(tileSize, q);
				const got = coloursIn(sheet, c * tileSize + x, r * tileSize + y, w, h);
				if (w * h === 0) continue;
				if (got.length !== 1 || got[0] !== want.join(','))
					faults.push(`[${c}, ${r}] q${q}: got ${got.join(' / ')} want ${want.join(',')}`);
			}
	return faults;
}

/** The pixels of tile [c, r] of an image, row by row. */
function tilePixels(pixels: Pixels, tileSize: number, [c, r]: Tile): string {
	const data = decode(pixels);
	const rows: string[] = [];
	for (let y = r * tileSize; y < (r + 1) * tileSize; y++) {
		const start = (y * pixels.width + c * tileSize) * 4;
		rows.push(data.subarray(start, start + tileSize * 4).toString('hex'));
	}
	return rows.join('|');
}

const synthetic = (mode: string, tileSize: number, columns: number, first?: [number, number, number]) =>
	page.evaluate(([m, t, n, f]) => __autotilePage.synthetic(m, t, n, f), [
		mode,
		tileSize,
		columns,
		first
	] as const);

describe('generated autotile sheets', () => {
	it.each([
		['wang', 16, 5],
		['wang', 15, 5],
		['wang', 16, 3],
		['wang', 15, 3],
		['rpgmaker', 16, 2],
		['rpgmaker', 15, 2]
	])(
		'a %s source at %i px, %i tiles wide, gives every sheet quarter the colour the rules name',
		async (mode, size, columns) => {
			const { output, preview } = await synthetic(mode, size, columns);
			expect([output!.width, output!.height]).toEqual([12 * size, 4 * size]);
			expect([preview!.width, preview!.height]).toEqual([12 * size, 9 * size]);
			expect(sheetFaults(output!, mode, size, columns)).toEqual([]);
			// Tile [10, 1] is left fully transparent.
			expect(coloursIn(output!, 10 * size, size, size, size)).toEqual(['0,0,0,0']);
			expect(errors).toEqual([]);
		}
	);

	it('a Wang source 3 tiles wide has transparent inner corners and no extra copies; 5 wide has the six source tiles', async () => {
		const narrow = (await synthetic('wang', 16, 3)).output!;
		const wide = (await synthetic('wang', 16, 5)).output!;
		// Sheet tile [4, 0] has inner corners in its TR, BL and BR quarters.
		expect(coloursIn(narrow, 4 * 16 + 8, 0, 8, 8)).toEqual(['0,0,0,0']);
		expect(coloursIn(narrow, 4 * 16, 8, 16, 8)).toEqual(['0,0,0,0']);
		for (const [sheet, source] of wangExtras) {
			for (let q = 0; q < 4; q++) {
				const [x, y, w, h] = quarterBox(16, q);
				const at = (image: Pixels) => coloursIn(image, sheet[0] * 16 + x, sheet[1] * 16 + y, w, h);
				expect(at(wide), `[${sheet}] q${q} of a wide source`).toEqual([colourOf(source, q).join(',')]);
				expect(at(narrow), `[${sheet}] q${q} of a narrow source`).not.toEqual([
					colourOf(source, q).join(',')
				]);
			}
		}
	});

	it('a two-by-three source never reads its sample tile [0, 0]', async () => {
		const plain = (await synthetic('rpgmaker', 16, 2)).output!;
		const repainted = (await synthetic('rpgmaker', 16, 2, [250, 0, 250])).output!;
		expect(repainted.rgba === plain.rgba).toBe(true);
	});

	it.each([
		['wang', 16, 5],
		['rpgmaker', 15, 2]
	])(
		'the preview of a %s sheet at %i px copies the sheet tiles its layout names',
		async (mode, size, columns) => {
			const { output, preview } = await synthetic(mode, size, columns);
			const empty = tilePixels(
				{ width: size, height: size, rgba: Buffer.alloc(size * size * 4).toString('base64') },
				size,
				[0, 0]
			);
			for (let r = 0; r < 9; r++)
				for (let c = 0; c < 12; c++) {
					const entry = previewLayout[r][c] ?? -1;
					const index = entry >= 22 ? entry + 1 : entry;
					const want = entry < 0 ? empty : tilePixels(output!, size, [index % 12, Math.floor(index / 12)]);
					expect(tilePixels(preview!, size, [c, r]) === want, `preview [${c}, ${r}] (entry ${entry})`).toBe(
						true
					);
				}
			// Entry 22 stands for sheet tile 23 ([11, 1]); entry 0 for [0, 0].
			expect(tilePixels(preview!, size, [10, 3]) === tilePixels(output!, size, [11, 1])).toBe(true);
			expect(tilePixels(preview!, size, [2, 0]) === tilePixels(output!, size, [0, 0])).toBe(true);
		}
	);

	it('calls made at once keep their own tile sizes', async () => {
		const calls: [string, number, number][] = [
			['wang', 16, 5],
			['rpgmaker', 15, 2],
			['wang', 15, 5],
			['rpgmaker', 16, 2]
		];
		const results = await page.evaluate((list) => __autotilePage.together(list), calls);
		results.forEach(({ output }, i) => {
			const [mode, size, columns] = calls[i];
			expect([output!.width, output!.height]).toEqual([12 * size, 4 * size]);
			expect(sheetFaults(output!, mode, size, columns), calls[i].join(' ')).toEqual([]);
		});
	});

	it('the two template images give the same sheet, each in its own layout', async () => {
		const [wang, rpgmaker] = await page.evaluate(() => __autotilePage.templates());
		expect([wang.mode, wang.template.width, wang.template.height]).toEqual(['wang', 80, 48]);
		expect([rpgmaker.mode, rpgmaker.template.width, rpgmaker.template.height]).toEqual(['rpgmaker', 32, 48]);
		// Three greys and nothing else.
		for (const template of [wang.template, rpgmaker.template])
			expect(coloursIn(template, 0, 0, template.width, template.height).sort()).toEqual([
				'116,116,116,255',
				'144,144,144,255',
				'196,196,196,255'
			]);
		expect(wang.output!.rgba === rpgmaker.output!.rgba).toBe(true);
		expect(coloursIn(wang.output!, 160, 16, 16, 16)).toEqual(['0,0,0,0']);
	});

	it('an empty source gives empty sheets; a source that does not decode or a bad tile size fails', async () => {
		const attempt = (url: string, size: number) =>
			page.evaluate(([u, s]) => __autotilePage.attempt(u, 'wang', s), [url, size] as const);
		expect(await attempt('', 16)).toEqual({ output: 0, preview: 0 });
		expect(await attempt('data:image/png;base64,bm90IGFuIGltYWdl', 16)).toEqual({
			error: 'the source image could not be loaded or decoded'
		});
		expect((await attempt('data:image/png;base64,AAAA', 0)).error).toMatch(/tile size/);
		expect((await attempt('data:image/png;base64,AAAA', 16.5)).error).toMatch(/tile size/);
	});
});

describe('the autotile editor and the create dialog on the test page', () => {
	it('opening autotiles changes nothing; a new format stores a new sheet file; the dialog creates one', async () => {
		const { page: own, errors: ownErrors, context } = await session.newPage();
		await own.goto(session.baseUrl + '/', { waitUntil: 'domcontentloaded' });
		await own.waitForFunction(() => '__autotilePage' in window);
		const story = () => own.evaluate(() => __autotilePage.story());
		const before = await story();
		const editor = own.getByTestId('autotile-editor');

		// Each autotile shows its preview; none is written, the older data-URL sheet included.
		for (const name of ['Grass', 'Sand', 'Lost', 'Grass']) {
			await own.getByRole('button', { name, exact: true }).click();
			if (name !== 'Lost') await editor.getByRole('img', { name: 'Auto tileset preview' }).waitFor();
			else await expect.poll(() => editor.getByRole('img', { name: 'Auto tileset preview' }).count()).toBe(0);
		}
		expect(await story()).toEqual(before);
		expect(await own.evaluate(() => __autotilePage.fileNames())).toEqual([
			'asset-src-grass.png',
			'asset-src-sand.png'
		]);
		if (process.env.QM_SCREENSHOTS)
			await own.screenshot({ path: `${process.env.QM_SCREENSHOTS}/autotile-editor.png` });

		// Grass is a Wang source: read as a two-by-three one it gives another sheet, stored as a file.
		await editor.getByRole('button', { name: /RPG Maker/ }).click();
		await expect
			.poll(async () => (await story()).terrains!.find((t) => t.id === 'grass')!.autoTilesetSrc)
			.toMatch(/^autotile-[a-z0-9]+-blob$/);
		const grass = (await story()).terrains!.find((t) => t.id === 'grass')!;
		expect(grass.terrainMode).toBe('rpgmaker');
		const stored = await own.evaluate((name) => __autotilePage.pixelsOf(name), grass.autoTilesetSrc);
		const regenerated = await own.evaluate(() => __autotilePage.synthetic('rpgmaker', 16, 5));
		expect(stored.rgba === regenerated.output!.rgba).toBe(true);

		// The dialog, opened from the page, creates an autotile from an uploaded two-by-three source.
		await own.getByRole('button', { name: 'New autotile' }).click();
		const dialog = own.getByRole('dialog', { name: 'Create autotile' });
		await dialog.getByRole('button', { name: /RPG Maker/ }).click();
		await dialog.locator('input[type="file"]').setInputFiles({
			name: 'Sand two.png',
			mimeType: 'image/png',
			buffer: Buffer.from(syntheticSourcePng(16, 2))
		});
		await dialog.getByRole('img', { name: 'Auto tileset preview' }).waitFor();
		await dialog.getByRole('button', { name: 'Create autotile' }).click();
		await dialog.waitFor({ state: 'hidden' });
		const created = (await story()).terrains!.at(-1)!;
		expect(await own.getByTestId('created').textContent()).toBe(created.id);
		expect(created).toMatchObject({ name: 'Sand two', tileSize: 16, terrainMode: 'rpgmaker' });
		const sheet = await own.evaluate((name) => __autotilePage.pixelsOf(name), created.autoTilesetSrc);
		expect(sheetFaults(sheet, 'rpgmaker', 16, 2)).toEqual([]);
		expect(ownErrors).toEqual([]);
		await context.close();
	});
});
