/**
 * Painting with the mouse in the real host: tiles painted on the example project's first map are in
 * its story file once the window closes, and the editor started again shows them.
 */
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { By, Origin, type WebDriver } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { drawnTilesSource, findActiveMapSource, tileToViewportSource } from '../../frontend/e2e/app-stores';
import {
	inPage,
	loadPage,
	startHarness,
	waitFor,
	waitForBridge,
	type Harness,
	type HostSession
} from './harness';

let harness: Harness;
let host: HostSession | null = null;

const exampleFolder = 'qm_dfh7wren_dead-friend';
const detailsLayer = 'default-terrain-layer-1';
const storyOnDisk = () =>
	JSON.parse(readFileSync(join(harness.appLocalData(), 'projects', exampleFolder, 'story.json'), 'utf8'));

type Grid = Record<string, Record<string, string>>;

/** The saved cells of the example's first map's details layer. */
function savedDetails(): Grid {
	const map = (
		storyOnDisk().maps as { id: string; terrainLayers: { id: string; terrainGrid: Grid }[] }[]
	).find((entry) => entry.id === 'map-wake');
	return map?.terrainLayers.find((layer) => layer.id === detailsLayer)?.terrainGrid ?? {};
}

beforeAll(async () => {
	harness = await startHarness();
});

afterAll(async () => {
	await host?.quit();
	await harness?.close();
});

/** Opens the example project from the hub and waits for its map's editor scene. */
async function openExample(driver: WebDriver): Promise<void> {
	await loadPage(driver, 'qm://localhost/editor');
	const card = await waitFor(
		'the example project card',
		async () => (await driver.findElements(By.css(`[data-folder="${exampleFolder}"]`)))[0],
		30_000
	);
	await card.click();
	await waitFor(
		'the workspace',
		async () => (await driver.findElements(By.css('[data-loaded="true"]')))[0],
		30_000
	);
	// The workspace shows the project first and then moves on to the map it opens.
	const mapUrl = `qm://localhost/editor/${exampleFolder}/maps/map-wake`;
	await waitFor(
		'the map route',
		async () => ((await driver.getCurrentUrl()) === mapUrl ? true : undefined),
		30_000
	);
	expect(await inPage<boolean>(driver, `return (${findActiveMapSource})();`)).toBe(true);
	await waitFor(
		'the map editor on the scene',
		async () =>
			(await inPage<boolean>(driver, 'return !!window.__qmActiveMap.scene?.toolsController;')) || undefined,
		30_000
	);
}

const tileCentre = (driver: WebDriver, x: number, y: number) =>
	inPage<{ x: number; y: number }>(driver, `return (${tileToViewportSource})(args[0], args[1]);`, x, y);

const drawnTiles = (driver: WebDriver, cells: [number, number][]) =>
	inPage<boolean[]>(driver, `return (${drawnTilesSource})(args[0], args[1]);`, detailsLayer, cells);

const at = (point: { x: number; y: number }) => ({
	x: Math.round(point.x),
	y: Math.round(point.y),
	origin: Origin.VIEWPORT
});

// A second try would start from the story the first one saved (its cells already painted), so a
// failure is reported as itself, never tried again.
describe('painting on the real host', { retry: 0 }, () => {
	it('keeps tiles painted with the mouse over closing the window and starting again', async () => {
		host = await harness.start();
		let driver = host.driver;
		await waitForBridge(driver);
		await openExample(driver);

		await driver.findElement(By.css('[data-testid="map-toolbar"] button[aria-label="Draw tile"]')).click();
		// The second tile of the tileset's first row (zoom 2: 32 screen pixels a tile).
		const picker = await waitFor('the tileset picker', async () =>
			inPage<{ x: number; y: number } | null>(
				driver,
				`const box = document.querySelector('[data-testid="tileset-canvas"]')?.getBoundingClientRect();
				 return box && box.width > 0 ? { x: box.left + 48, y: box.top + 16 } : null;`
			).then((found) => found ?? undefined)
		);
		await driver.actions({ async: true }).move(at(picker)).press().release().perform();
		const rows = await driver.findElements(By.css('[data-testid="layer-row"]'));
		await rows[0].findElement(By.xpath(".//button[contains(., 'Details layer')]")).click();
		await waitFor('the details layer chosen', async () =>
			(await rows[0].getAttribute('data-active')) === 'true' ? true : undefined
		);

		// Floor tiles of the room that the details layer leaves empty (the editor opens with the room
		// in the middle of the view), clear of the side panel and the bars: a stroke along the bottom
		// row and a single tile in the upper right.
		const stroke: [number, number][] = [
			[8, 8],
			[9, 8],
			[10, 8]
		];
		const single: [number, number] = [10, 3];
		const painted = [...stroke, single];
		const before = savedDetails();
		for (const [x, y] of painted) expect(before[x]?.[y], `cell ${x}, ${y}`).toBeUndefined();
		expect(await drawnTiles(driver, painted)).toEqual([false, false, false, false]);

		const points = await Promise.all(stroke.map(([x, y]) => tileCentre(driver, x, y)));
		await driver
			.actions({ async: true })
			.move(at(points[0]))
			.press()
			.move({ ...at(points[1]), duration: 150 })
			.move({ ...at(points[2]), duration: 150 })
			.release()
			.perform();
		const click = await tileCentre(driver, ...single);
		await driver.actions({ async: true }).move(at(click)).press().release().perform();
		expect(await drawnTiles(driver, painted)).toEqual([true, true, true, true]);
		const shots = process.env.QM_SCREENSHOTS;
		if (shots)
			writeFileSync(
				join(shots, 'host-map-painting.png'),
				Buffer.from(await driver.takeScreenshot(), 'base64')
			);

		// Closing the window writes what is pending; the program ends cleanly.
		await driver.close().catch(() => undefined);
		await waitFor('the host to end', async () => host!.exitCode(), 15_000);
		expect(host.exitCode()).toBe(0);
		host.stopDriver();
		const saved = savedDetails();
		for (const [x, y] of painted) expect(saved[x]?.[y], `cell ${x}, ${y}`).toBe('tileset__crypt__1');
		// Nothing else of the layer changed.
		const others = (grid: Grid) =>
			Object.entries(grid).flatMap(([x, column]) =>
				Object.entries(column)
					.filter(([y]) => !painted.some(([px, py]) => px === Number(x) && py === Number(y)))
					.map(([y, value]) => `${x},${y}=${value}`)
			);
		expect(others(saved)).toEqual(others(before));

		// Started again, the editor shows the painted tiles from the saved story.
		host = await harness.start();
		driver = host.driver;
		await waitForBridge(driver);
		await openExample(driver);
		await waitFor('the painted tiles drawn', async () =>
			(await drawnTiles(driver, painted)).every(Boolean) ? true : undefined
		);
		const shown = await inPage<Grid>(
			driver,
			`return window.__qmActiveMap.scene.map.terrainLayers.find((layer) => layer.id === args[0]).terrainGrid;`,
			detailsLayer
		);
		for (const [x, y] of painted) expect(shown[x]?.[y], `cell ${x}, ${y}`).toBe('tileset__crypt__1');
	}, 180_000);
});
