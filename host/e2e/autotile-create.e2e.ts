/**
 * Creating an autotile on the real host: "+ Create terrain" in the map editor's palette, a Wang
 * source uploaded, "Create autotile" (the sheet is generated on canvases drawn from the asset
 * scheme and read back), then a 3 x 3 block painted with the mouse. What the screen shows is
 * compared with the generated sheet file. The project also holds an autotile from an older story,
 * whose sheet is a data URL: it draws, and nothing warns about looking it up as a file.
 */
import { execFile } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { By, Origin, type WebDriver } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { pngFrom } from '../../scripts/lib/pixels.mjs';
import { findActiveMapSource, tileToViewportSource } from '../../frontend/e2e/app-stores';
import { blockSheetTiles, syntheticSourcePng } from '../../frontend/e2e/autotile-page/source-png';
import { storyJson } from '../../frontend/e2e/frame-projects';
import {
	clickWhenStill,
	inPage,
	loadPage,
	screen,
	startHarness,
	waitFor,
	waitForBridge,
	type Harness,
	type HostSession
} from './harness';

const run = promisify(execFile);
const shots = process.env.QM_SCREENSHOTS;
const folder = 'qm_0b1c2d3e_autotiles';

let harness: Harness;
let host: HostSession;

beforeAll(async () => {
	harness = await startHarness();
	host = await harness.start();
	await waitForBridge(host.driver);
});
afterAll(async () => {
	await host?.quit();
	await harness?.close();
});

type Rgb = [number, number, number];

const projectDir = () => join(harness.appLocalData(), 'projects', folder);
const storyOnDisk = () => JSON.parse(readFileSync(join(projectDir(), 'story.json'), 'utf8'));

/** An older story's sheet: each of its 12 x 4 tiles one flat colour, kept as a data URL. */
const olderTileColour = (column: number, row: number): Rgb => [200 - column * 10, 60 + row * 40, 90];
const olderSheet = `data:image/png;base64,${Buffer.from(
	pngFrom(192, 64, (x: number, y: number) => [
		...olderTileColour(Math.floor(x / 16), Math.floor(y / 16)),
		255
	])
).toString('base64')}`;

/** The frame tests' project, plus the older autotile "sand" painted on one cell of the ground layer. */
function writeProject() {
	const story = JSON.parse(storyJson(folder.split('_')[1]));
	story.terrains.push({
		id: 'sand',
		name: 'Sand',
		tileSize: 16,
		terrainSrc: 'tiles.png',
		autoTilesetSrc: olderSheet,
		terrainMode: 'rpgmaker'
	});
	story.maps[0].terrainLayers[1].terrainGrid['8'] = { '2': 'sand' };
	mkdirSync(join(projectDir(), 'assets'), { recursive: true });
	writeFileSync(join(projectDir(), 'story.json'), JSON.stringify(story));
	writeFileSync(
		join(projectDir(), 'assets', 'tiles.png'),
		pngFrom(64, 48, (x: number, y: number) => [x * 4, y * 5, 128, 255])
	);
}

/** The X screen as the user sees it now; its pixels are read at viewport positions of the centred window. */
async function screenNow(): Promise<(point: { x: number; y: number }) => Rgb> {
	const { stdout } = await run('import', ['-window', 'root', '-depth', '8', 'rgb:-'], {
		env: harness.env,
		encoding: 'buffer',
		maxBuffer: 64 * 1024 * 1024
	});
	return (point) => {
		const x = (screen.width - 1280) / 2 + Math.round(point.x);
		const y = (screen.height - 800) / 2 + Math.round(point.y);
		const i = (y * screen.width + x) * 3;
		return [stdout[i], stdout[i + 1], stdout[i + 2]];
	};
}

/**
 * The screen's colours at viewport positions once they are the expected ones (the game draws a
 * frame or two after its scene is ready), or as they are after 15 s.
 */
async function shownColours(points: { x: number; y: number }[], expected: Rgb[]): Promise<Rgb[]> {
	const end = Date.now() + 15_000;
	for (;;) {
		const pixel = await screenNow();
		const shown = points.map(pixel);
		if (JSON.stringify(shown) === JSON.stringify(expected) || Date.now() > end) return shown;
		await new Promise((done) => setTimeout(done, 100));
	}
}

/** The viewport position of a point of a map tile (fractions of the tile from its corner). */
const tilePoint = (driver: WebDriver, x: number, y: number, fx = 0.5, fy = 0.5) =>
	inPage<{ x: number; y: number }>(
		driver,
		`return (${tileToViewportSource})(args[0], args[1]);`,
		x + fx - 0.5,
		y + fy - 0.5
	);

const at = (point: { x: number; y: number }) => ({
	x: Math.round(point.x),
	y: Math.round(point.y),
	origin: Origin.VIEWPORT
});

async function waitForEditorScene(driver: WebDriver) {
	expect(await inPage<boolean>(driver, `return (${findActiveMapSource})();`)).toBe(true);
	await waitFor(
		'the map editor on the scene',
		async () =>
			(await inPage<boolean>(driver, 'return !!window.__qmActiveMap.scene?.toolsController;')) || undefined,
		30_000
	);
}

async function clickButton(driver: WebDriver, css: string, text: string) {
	const button = await waitFor(`the button "${text}"`, async () => {
		for (const candidate of await driver.findElements(By.css(css)))
			if ((await candidate.getText()).trim() === text) return candidate;
		return undefined;
	});
	await clickWhenStill(driver, button);
}

describe('creating an autotile on the real host', () => {
	it('creates an autotile from an uploaded source and paints it, drawn from its generated sheet', async () => {
		const driver = host.driver;
		writeProject();
		await loadPage(driver, 'qm://localhost/editor');
		const card = await waitFor(
			'the project card',
			async () => (await driver.findElements(By.css(`[data-folder="${folder}"]`)))[0],
			30_000
		);
		// Warnings of the workspace (the page stays: the hub opens the project without a reload).
		await driver.executeScript(`
			window.__qmWarnings = [];
			const warn = console.warn.bind(console);
			console.warn = (...parts) => { window.__qmWarnings.push(parts.map(String).join(' ')); warn(...parts); };`);
		await card.click();
		await waitFor(
			'the map route',
			async () =>
				(await driver.getCurrentUrl()).endsWith(`/editor/${folder}/maps/map-a`) ? true : undefined,
			30_000
		);
		await waitForEditorScene(driver);

		// The older autotile draws its data-URL sheet (a lone cell: tile [0, 3]), looked up nowhere.
		const older = [olderTileColour(0, 3)];
		expect(await shownColours([await tilePoint(driver, 8, 2)], older)).toEqual(older);
		const warnings = await driver.executeScript<string[]>('return window.__qmWarnings;');
		expect(warnings.filter((text) => /data:|asset URL/i.test(text))).toEqual([]);

		await driver.findElement(By.css('[data-testid="map-toolbar"] button[aria-label="Draw tile"]')).click();
		await clickButton(driver, '[role="tab"]', 'Autotile');
		await clickButton(driver, '[data-testid="autotile-panel"] button', '+ Create terrain');
		await waitFor(
			'the dialog',
			async () =>
				(await inPage<boolean>(
					driver,
					`return !!document.querySelector('dialog[aria-label="Create autotile"]')?.open;`
				)) || undefined
		);
		// Choosing a file, as the system's file chooser gives it to the dialog's file input.
		const sourceFile = join(harness.folders.root, 'Cliff edge.png');
		writeFileSync(sourceFile, syntheticSourcePng(16, 5));
		await driver
			.findElement(By.css('dialog[aria-label="Create autotile"] input[type="file"]'))
			.sendKeys(sourceFile);
		await waitFor(
			'the generated preview',
			async () => (await driver.findElements(By.css('img[alt="Auto tileset preview"]')))[0],
			30_000
		);
		if (shots)
			writeFileSync(
				join(shots, 'host-autotile-dialog.png'),
				Buffer.from(await driver.takeScreenshot(), 'base64')
			);
		await clickButton(driver, 'dialog[aria-label="Create autotile"] button', 'Create autotile');
		await waitFor(
			'the dialog to close',
			async () =>
				(await inPage<boolean>(
					driver,
					`return !document.querySelector('dialog[aria-label="Create autotile"]')?.open;`
				)) || undefined
		);

		const created = await waitFor(
			'the new autotile in story.json',
			async () => storyOnDisk().terrains.find((terrain: { name: string }) => terrain.name === 'Cliff edge'),
			15_000
		);
		expect(created).toEqual({
			id: expect.stringMatching(/^[a-z0-9]{1,8}$/),
			name: 'Cliff edge',
			tileSize: 16,
			terrainSrc: expect.stringMatching(/^asset-[a-z0-9]+-Cliff-edge\.png$/),
			autoTilesetSrc: expect.stringMatching(/^autotile-[a-z0-9]+-blob$/),
			terrainMode: 'wang'
		});
		// Selected for painting (the palette is drawn again while the game restarts).
		await waitFor('the new autotile selected in the palette', async () => {
			const [card] = await driver.findElements(
				By.css(`[data-testid="autotile-panel"] button[aria-label="Cliff edge"]`)
			);
			return card && (await card.getAttribute('aria-pressed')) === 'true' ? true : undefined;
		});

		// The game restarted with the new sheet: paint the block with the mouse, cell by cell.
		await waitFor(
			'the new sheet loaded',
			async () =>
				(await inPage<boolean>(
					driver,
					`return window.__qmActiveMap.scene?.textures.exists(args[0]) === true;`,
					created.id
				)) || undefined,
			30_000
		);
		await waitForEditorScene(driver);
		// The restart shows the game again only once the scene exists: until then a click hits no canvas.
		await waitFor(
			'the game shown again',
			async () =>
				(await inPage<boolean>(
					driver,
					`return document.getElementById('game')?.style.visibility !== 'hidden';`
				)) || undefined
		);
		for (let y = 3; y <= 5; y++)
			for (let x = 3; x <= 5; x++) {
				const point = await tilePoint(driver, x, y);
				const target = await inPage<string>(
					driver,
					`return document.elementFromPoint(args[0], args[1])?.tagName ?? '';`,
					point.x,
					point.y
				);
				expect(target, `cell ${x}, ${y} lies on the canvas`).toBe('CANVAS');
				await driver.actions({ async: true }).move(at(point)).press().release().perform();
			}
		await driver
			.actions({ async: true })
			.move(at(await tilePoint(driver, 12, 9)))
			.perform();
		await waitFor('the block saved', async () => {
			const ground = storyOnDisk().maps[0].terrainLayers[1].terrainGrid;
			return [3, 4, 5].every((x) => [3, 4, 5].every((y) => ground[x]?.[y] === created.id)) || undefined;
		});
		await new Promise((done) => setTimeout(done, 300));
		if (shots)
			writeFileSync(
				join(shots, 'host-autotile-painted.png'),
				Buffer.from(await driver.takeScreenshot(), 'base64')
			);

		// The sheet file's pixels, read back from a canvas in the page through the asset scheme.
		const sheetPath = join(projectDir(), 'assets', created.autoTilesetSrc);
		const quarters: [number, number][] = [
			[0.25, 0.25],
			[0.75, 0.25],
			[0.25, 0.75],
			[0.75, 0.75]
		];
		const cases: [string, [number, number], [number, number]][] = [
			['centre', [4, 4], blockSheetTiles.centre],
			['top edge', [4, 3], blockSheetTiles.topEdge],
			['top-left corner', [3, 3], blockSheetTiles.topLeft]
		];
		const sheetPoints = cases.flatMap(([, , [sx, sy]]) =>
			quarters.map(([fx, fy]) => [Math.floor((sx + fx) * 16), Math.floor((sy + fy) * 16)])
		);
		const sheet = await inPage<number[][] | { error: string }>(
			driver,
			`const [url, points] = args;
			const image = new Image();
			image.crossOrigin = 'anonymous';
			await new Promise((loaded, failed) => { image.onload = loaded; image.onerror = () => failed(new Error('no sheet')); image.src = url; });
			const canvas = document.createElement('canvas');
			canvas.width = image.naturalWidth;
			canvas.height = image.naturalHeight;
			const context = canvas.getContext('2d');
			context.drawImage(image, 0, 0);
			return points.map(([x, y]) => Array.from(context.getImageData(x, y, 1, 1).data).slice(0, 3));`,
			`asset://localhost/${encodeURIComponent(sheetPath)}`,
			sheetPoints
		);
		expect(Array.isArray(sheet), JSON.stringify(sheet)).toBe(true);
		const points: { x: number; y: number }[] = [];
		for (const [, [cx, cy]] of cases)
			for (const [fx, fy] of quarters) points.push(await tilePoint(driver, cx, cy, fx, fy));
		expect(await shownColours(points, sheet as Rgb[])).toEqual(sheet);
		// The centre is the island's interior: not the fallback grey.
		expect((sheet as number[][])[0]).not.toEqual([136, 136, 136]);
	});
});
