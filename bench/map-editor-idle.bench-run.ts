/**
 * The map editor at rest, in the real workspace (the built editor: `npx vite build` first;
 * QM_FRONTEND_BUILD measures another build) in Debian's Chromium, on a 256 x 256 map of tiles and
 * autotiles alone, on the same map beside an empty second map, and on the example project:
 * - the frames drawn and the main thread's busy time over 5 s with nothing happening (the view
 *   away from the player's animated figure), against the same page with its game loop stopped
 *   (goal: at most 1 frame a second, busy time at most 1.1x); on the big map alone also the frames
 *   drawn with the player's figure in view;
 * - the time from a click on a tool button to the frame that paints its highlight.
 */
import type { CDPSession, Page } from 'playwright-core';
import { loadavg } from 'node:os';
import { it } from 'vitest';
import { pngFrom } from '../scripts/lib/pixels.mjs';
import { buildRoot, startSession } from '../frontend/e2e/browser';
import { projectsFolderPages, writeRootFile, writeStoryFile } from '../frontend/e2e/projects-folder';

const size = 256;
const folder = 'qm_0000b0f1_idle';

const exampleFolder = 'qm_dfh7wren_dead-friend';

function story(withSecondMap: boolean) {
	const values = ['grass', 'tileset__tiles__1', 'tileset__tiles__100002'];
	const grid: Record<number, Record<number, string>> = {};
	for (let x = 0; x < size; x++) {
		const column: Record<number, string> = (grid[x] = {});
		for (let y = 0; y < size; y++)
			column[y] = values[(Math.floor(x / 7) + Math.floor(y / 5)) % values.length];
	}
	return {
		storyName: 'Idle Story',
		metadata: { storyId: '0000b0f1', schemaVersion: 3 },
		terrainTilesets: [{ id: 'tiles', name: 'Tiles', tileSize: 16, src: 'tiles.png' }],
		terrains: [
			{
				id: 'grass',
				name: 'Grass',
				tileSize: 16,
				terrainSrc: 'grass.png',
				autoTilesetSrc: 'grass.png',
				terrainMode: 'wang'
			}
		],
		maps: [
			{
				id: 'big',
				name: 'Big',
				tileSize: 16,
				terrainLayers: [{ id: 'ground', name: 'Ground', terrainGrid: grid }],
				mapObjects: [],
				initialActions: [],
				storyEvents: []
			},
			...(withSecondMap
				? [
						{
							id: 'second',
							name: 'Second',
							tileSize: 16,
							terrainLayers: [],
							mapObjects: [],
							initialActions: [],
							storyEvents: []
						}
					]
				: [])
		],
		player: { startingMap: 'big' }
	};
}

interface Window5s {
	frames: number;
	busyMs: number;
}

/** Frames the game drew and the main thread's busy time over `ms`. */
async function measure(page: Page, cdp: CDPSession, ms: number): Promise<Window5s> {
	const busy = async () => {
		const { metrics } = (await cdp.send('Performance.getMetrics')) as {
			metrics: { name: string; value: number }[];
		};
		return (metrics.find((metric) => metric.name === 'TaskDuration')?.value ?? 0) * 1000;
	};
	const frames = () => page.evaluate(() => (window as unknown as { __drawn: number }).__drawn);
	const [f0, b0] = [await frames(), await busy()];
	await new Promise((done) => setTimeout(done, ms));
	const [f1, b1] = [await frames(), await busy()];
	return { frames: f1 - f0, busyMs: b1 - b0 };
}

/** Clicks a tool button and answers the frames (and ms) from the press to the frame painting its highlight. */
async function clickToHighlight(page: Page, name: string): Promise<{ frames: number; ms: number }> {
	const button = page.getByTestId('map-toolbar').getByRole('button', { name, exact: true });
	await button.hover();
	await page.waitForTimeout(400);
	const result = page.evaluate(
		(label) =>
			new Promise<{ frames: number; ms: number }>((resolve) => {
				const target = document.querySelector(`[data-testid="map-toolbar"] button[aria-label="${label}"]`)!;
				let pressed = 0;
				let frames = 0;
				let changed = false;
				const observer = new MutationObserver(() => {
					if (target.getAttribute('aria-pressed') === 'true') changed = true;
				});
				observer.observe(target, { attributes: true });
				const tick = () =>
					requestAnimationFrame((time) => {
						frames++;
						// The highlight is painted at the end of the first frame that begins after it changed.
						if (changed) {
							observer.disconnect();
							resolve({ frames, ms: time - pressed });
						} else tick();
					});
				target.addEventListener(
					'pointerdown',
					(event) => {
						pressed = event.timeStamp;
						tick();
					},
					{ once: true, capture: true }
				);
			}),
		name
	);
	await button.click();
	return result;
}

type Loop = { restingLoop?: { stop(): void; resume(): void }; loop: { sleep(): void; wake(): void } };

interface AtRest {
	resting: Window5s;
	stopped: Window5s;
	withPlayer?: Window5s;
}

/**
 * Opens the editor on `path`, waits for the game, and measures it at rest with the view moved away
 * from the player's start, then with its game loop stopped (and, when asked, first with the
 * player's figure in view).
 */
async function atRest(
	page: Page,
	path: string,
	withPlayer: boolean
): Promise<{ rest: AtRest; cdp: CDPSession }> {
	await page.goto(path);
	await page.getByTestId('map-editor-side-panel').waitFor();
	await page.locator('#game canvas').first().waitFor();
	await page.waitForFunction(
		() =>
			!!(window as unknown as { game?: { isRunning?: boolean; restingLoop?: { asleep: boolean } } }).game
				?.restingLoop
	);
	await page.evaluate(() => {
		const w = window as unknown as {
			__drawn: number;
			game: { events: { on(e: string, f: () => void): void } };
		};
		w.__drawn = 0;
		w.game.events.on('postrender', () => w.__drawn++);
	});
	const cdp = await page.context().newCDPSession(page);
	await cdp.send('Performance.enable');

	// The view opens on the player's start (the map does not fit); the wheel takes it away.
	const canvas = (await page.locator('#game canvas').first().boundingBox())!;
	await page.mouse.move(canvas.x + canvas.width / 2, canvas.y + canvas.height / 2);
	await page.waitForTimeout(3000);
	const opened = withPlayer ? await measure(page, cdp, 5000) : undefined;
	await page.mouse.wheel(1500, 1500);
	await page.mouse.move(canvas.x + canvas.width - 5, canvas.y + canvas.height / 2);
	await page.waitForTimeout(2000);
	const resting = await measure(page, cdp, 5000);

	await page.evaluate(() => {
		const game = (window as unknown as { game: Loop }).game;
		if (game.restingLoop) game.restingLoop.stop();
		else game.loop.sleep();
	});
	await page.waitForTimeout(1000);
	const stopped = await measure(page, cdp, 5000);
	await page.evaluate(() => {
		const game = (window as unknown as { game: Loop }).game;
		if (game.restingLoop) game.restingLoop.resume();
		else game.loop.wake();
	});
	return { rest: { resting, stopped, withPlayer: opened }, cdp };
}

function restLines(label: string, { resting, stopped, withPlayer }: AtRest): string[] {
	return [
		`  ${label}`,
		`    nothing happening, 5 s        ${resting.frames} frames drawn (${(resting.frames / 5).toFixed(1)} a second), main thread busy ${resting.busyMs.toFixed(1)} ms`,
		`    the game loop stopped, 5 s    ${stopped.frames} frames drawn, main thread busy ${stopped.busyMs.toFixed(1)} ms`,
		`    busy time ratio               ${(resting.busyMs / stopped.busyMs).toFixed(2)} x (goal <= 1.1 x, <= 1 frame a second)`,
		...(withPlayer
			? [
					`    the player's figure in view   ${withPlayer.frames} frames drawn in 5 s, main thread busy ${withPlayer.busyMs.toFixed(0)} ms`
				]
			: [])
	];
}

it('the map editor at rest: a 256 x 256 map alone and beside a second map, and the example project', async () => {
	const session = await startSession();
	const projects = projectsFolderPages(session);
	try {
		const tiles = pngFrom(64, 48, (x: number, y: number) => [x * 4, y * 5, 128, 255]);
		const grass = pngFrom(192, 64, (x: number, y: number) => [40, 120 + ((x * 7 + y * 3) % 80), 40, 255]);
		const lines: string[] = [];
		let clickLine = '';
		for (const withSecondMap of [false, true]) {
			const { page } = await projects.newPage();
			await writeStoryFile(page, folder, story(withSecondMap));
			await writeRootFile(page, `${folder}/assets/tiles.png`, Array.from(tiles));
			await writeRootFile(page, `${folder}/assets/grass.png`, Array.from(grass));
			const { rest } = await atRest(page, `${session.baseUrl}/editor/${folder}/maps/big`, !withSecondMap);
			lines.push(
				...restLines(
					withSecondMap
						? `the ${size} x ${size} map beside an empty second map`
						: `the ${size} x ${size} map alone`,
					rest
				)
			);
			if (!withSecondMap) {
				const clicks = [];
				for (let i = 0; i < 6; i++) {
					clicks.push(await clickToHighlight(page, 'Draw collision'));
					clicks.push(await clickToHighlight(page, 'Pan'));
				}
				const sorted = (values: number[]) => [...values].sort((a, b) => a - b);
				const frames = sorted(clicks.map((c) => c.frames));
				const ms = sorted(clicks.map((c) => c.ms));
				clickLine = `  tool button click to highlight painted (the big map alone): median ${frames[Math.floor(frames.length / 2)]} frames (${ms[Math.floor(ms.length / 2)].toFixed(0)} ms), worst ${frames[frames.length - 1]} frames (${ms[ms.length - 1].toFixed(0)} ms) over ${clicks.length} clicks`;
			}
			await page.close();
		}
		// The projects folder chosen for these pages holds the example project.
		const { page } = await projects.newPage();
		const { rest } = await atRest(page, `${session.baseUrl}/editor/${exampleFolder}/maps/map-wake`, false);
		lines.push(...restLines('the example project', rest));
		await page.close();
		console.log(
			[
				`the map editor at rest (${process.env.QM_FRONTEND_BUILD ?? buildRoot}); load average ${loadavg()
					.map((n) => n.toFixed(1))
					.join(' ')}`,
				...lines,
				clickLine
			].join('\n')
		);
	} finally {
		await projects.close();
		await session.close();
	}
});
