/**
 * What a new user sees first, on the real host under Xvfb, read from the screen itself: a program
 * started in the dark theme shows no light frame before its page, the editor's floating bars stand
 * out from the black map, and "Open projects folder" on a desktop without a file manager says which
 * folder and why.
 */
import { execFile } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { By, type WebDriver } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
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
const exampleFolder = 'qm_dfh7wren_dead-friend';
const shots = process.env.QM_SCREENSHOTS;

let harness: Harness;
let host: HostSession | null = null;

beforeAll(async () => {
	// As on a usual desktop: the projects folder inside the home folder, which may be shown.
	harness = await startHarness({ dataInsideHome: true });
});
afterAll(async () => {
	await host?.quit();
	await harness?.close();
});

type Rgb = [number, number, number];

/** The pixels of a part of the X screen (what the user sees), row by row. */
async function screenPixels(x: number, y: number, width: number, height: number): Promise<Rgb[]> {
	const { stdout } = await run(
		'import',
		['-window', 'root', '-crop', `${width}x${height}+${x}+${y}`, '+repage', '-depth', '8', 'rgb:-'],
		{ env: harness.env, encoding: 'buffer', maxBuffer: 64 * 1024 * 1024 }
	);
	const pixels: Rgb[] = [];
	for (let i = 0; i + 2 < stdout.length; i += 3) pixels.push([stdout[i], stdout[i + 1], stdout[i + 2]]);
	return pixels;
}

/** WCAG contrast ratio of two colours. */
function contrast(a: Rgb, b: Rgb): number {
	const luminance = ([r, g, bl]: Rgb) => {
		const channel = (value: number) => {
			const c = value / 255;
			return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
		};
		return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(bl);
	};
	const [light, dark] = [luminance(a), luminance(b)].sort((p, q) => q - p);
	return (light + 0.05) / (dark + 0.05);
}

/** The window's top-left corner on the screen (it is centred, without decorations). */
const windowOrigin = { x: (screen.width - 1280) / 2, y: (screen.height - 800) / 2 };

async function openHub(driver: WebDriver) {
	await loadPage(driver, 'qm://localhost/editor');
	await waitFor(
		'the example project card',
		async () => (await driver.findElements(By.css(`[data-folder="${exampleFolder}"]`)))[0],
		30_000
	);
}

async function closeHost() {
	await host!.driver.close().catch(() => undefined);
	await waitFor('the host to end', async () => host!.exitCode(), 15_000);
	host!.stopDriver();
	host = null;
}

describe('the first frames in the dark theme', () => {
	it("are the dark background from the window's first frame on, never the light grey", async () => {
		host = await harness.start();
		await waitForBridge(host.driver);
		await openHub(host.driver);
		await host.driver.findElement(By.css('input[name="editor-theme"][value="qm-dark-theme"]')).click();
		const themeFile = join(harness.appLocalData(), 'window-theme');
		await waitFor('the theme kept for the window', () =>
			existsSync(themeFile) && readFileSync(themeFile, 'utf8') === 'dark' ? true : undefined
		);
		await closeHost();

		// Watch a patch of the screen inside where the window will be (the hub's empty page there)
		// from before the program starts until its page shows.
		const patch = { x: windowOrigin.x + 1000, y: windowOrigin.y + 760, size: 6 };
		const samples: Rgb[] = [];
		let watching = true;
		const watcher = (async () => {
			while (watching) {
				const pixels = await screenPixels(patch.x, patch.y, patch.size, patch.size);
				// The mean of the patch: a frame drawn half-way counts by what it mostly shows.
				const mean = [0, 1, 2].map((c) =>
					Math.round(pixels.reduce((sum, pixel) => sum + pixel[c], 0) / pixels.length)
				) as Rgb;
				samples.push(mean);
			}
		})();
		host = await harness.start();
		await waitForBridge(host.driver);
		await openHub(host.driver);
		expect(await inPage<string>(host.driver, 'return document.documentElement.dataset.theme;')).toBe(
			'qm-dark-theme'
		);
		// A few frames of the page itself.
		const seen = samples.length;
		await waitFor('frames of the page', () => (samples.length >= seen + 3 ? true : undefined));
		watching = false;
		await watcher;

		// The screen behind the window is black; from the first frame of the window on, every frame
		// is the dark theme's background.
		const shown = samples.filter((sample) => sample.some((channel) => channel > 0));
		expect(shown.length, 'no frame of the window was seen').toBeGreaterThan(0);
		expect(shown[0]).toEqual([13, 13, 13]);
		const light = shown.filter((sample) => sample.some((channel) => channel > 40));
		expect(light, `light frames among ${shown.length}`).toEqual([]);
	}, 120_000);
});

describe('the editor in the dark theme', () => {
	it('shows its floating bars with an edge of at least 3:1 against the black map', async () => {
		const driver = host!.driver;
		await driver.findElement(By.css(`[data-folder="${exampleFolder}"]`)).click();
		await waitFor(
			'the workspace',
			async () => (await driver.findElements(By.css('[data-loaded="true"]')))[0],
			30_000
		);
		const bar = await waitFor('the top bar', async () =>
			inPage<{ left: number; top: number; width: number; height: number } | null>(
				driver,
				`const group = document.querySelector('[data-testid="map-editor-top-bar"] [role="group"]');
				 const box = group?.getBoundingClientRect();
				 return box && box.width > 0 ? { left: box.left, top: box.top, width: box.width, height: box.height } : null;`
			).then((found) => found ?? undefined)
		);
		// The room drawn in the middle of the view; the map's background (the game's own colour,
		// black) shows where no tile is: at the window's right edge, beside the room, below the bar.
		await waitFor(
			'the room drawn',
			async () => {
				const [pixel] = await screenPixels(windowOrigin.x + 640, windowOrigin.y + 400, 1, 1);
				return pixel.some((channel) => channel > 30) ? true : undefined;
			},
			30_000
		);
		// The colour most of a small patch there shows (a grid line may cross it).
		const patch = await screenPixels(windowOrigin.x + 1230, windowOrigin.y + 400, 10, 10);
		const counts = new Map<string, number>();
		for (const pixel of patch) counts.set(pixel.join(), (counts.get(pixel.join()) ?? 0) + 1);
		const background = [...counts.entries()]
			.sort((a, b) => b[1] - a[1])[0][0]
			.split(',')
			.map(Number) as Rgb;
		expect(background).toEqual([0, 0, 0]);
		// The bar's edge: its top border, half-way along (clear of the rounded corners).
		const [edge] = await screenPixels(
			Math.round(windowOrigin.x + bar.left + bar.width / 2),
			Math.round(windowOrigin.y + bar.top),
			1,
			1
		);
		if (shots)
			await run('import', ['-window', 'root', join(shots, 'host-dark-editor.png')], { env: harness.env });
		expect(contrast(edge, background), `edge ${edge} on ${background}`).toBeGreaterThanOrEqual(3);
	});
});

describe('opening the projects folder', () => {
	const alertText = async (driver: WebDriver) =>
		(
			await waitFor(
				'the hub error',
				async () => (await driver.findElements(By.css('[data-testid="hub-error"]')))[0]
			)
		).getText();

	it('names the folder and says that no file manager is registered on this desktop', async () => {
		// The test desktop has nothing registered that opens folders.
		const driver = host!.driver;
		await openHub(driver);
		await driver.findElement(By.xpath("//button[normalize-space()='Open projects folder']")).click();
		const folder = join(harness.appLocalData(), 'projects');
		expect(await alertText(driver)).toContain(
			`Could not open the projects folder ${folder}: no file manager is registered on this desktop.`
		);
	});
});
