/**
 * Paging a long dialogue line on the real desktop host (under Xvfb, through WebKitWebDriver): one
 * line of spaced words and one unbroken word of the same length, played on the play-test page of
 * a small project. The figures are the time until the first part is typed, the longest the page
 * went without answering meanwhile, and how many layouts of the hidden paragraph the split took.
 * `QM_BENCH_PAGING_KB` sets the sizes (default 100,1000). Needs `make host`.
 */
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { it } from 'vitest';
import { hostBinary, inPage, loadPage, startHarness, waitFor, waitForBridge } from '../host/e2e/harness';

const sizesKb = (process.env.QM_BENCH_PAGING_KB ?? '100,1000').split(',').map(Number);
const map = {
	id: 'm',
	name: 'M',
	tileSize: 16,
	terrainLayers: [],
	mapObjects: [],
	initialActions: [],
	storyEvents: []
};
const story = {
	storyName: 'Paging',
	metadata: { storyId: '0a1b2c3d', schemaVersion: 3 },
	maps: [map],
	player: { startingMap: 'm' },
	gameConfig: { width: 640, height: 480, zoom: 1, mode: 'fit' }
};

/** Plays one dialogue line of `kb` KB on the running map and waits for its first part. */
const playLine = `
	const [kind, kb] = args;
	const size = kb * 1000;
	const unit = kind === 'spaced' ? 'lantern quiet harbour amber stone ' : 'lanternquietharbouramberstone';
	const line = unit.repeat(Math.ceil(size / unit.length)).slice(0, size);
	// The play-test page restarts the game once it is shown: wait for the map of the new one.
	const ready = () => window.game?.scene?.getScene('m')?.sceneCreated === true;
	while (!ready()) await new Promise((resolve) => setTimeout(resolve, 50));
	await new Promise((resolve) => setTimeout(resolve, 1000));
	while (!ready()) await new Promise((resolve) => setTimeout(resolve, 50));
	const layouts = { count: 0 };
	const layout = Element.prototype.getBoundingClientRect;
	HTMLParagraphElement.prototype.getBoundingClientRect = function () {
		layouts.count += 1;
		return layout.call(this);
	};
	const started = performance.now();
	let longest = 0;
	let last = started;
	const ticker = setInterval(() => {
		const now = performance.now();
		longest = Math.max(longest, now - last);
		last = now;
	}, 20);
	void window.game.scene.getScene('m').storyRunner.playActions([
		{ id: 'paging', type: 'dialogueAction', dialogueSource: 'Ann: ' + line }
	]);
	for (;;) {
		await new Promise((resolve) => setTimeout(resolve, 20));
		const shown = document.querySelector('.dialogue-text')?.textContent ?? '';
		if (layouts.count > 0 && shown.length > 3 && !document.querySelector('[aria-busy="true"]')) break;
	}
	clearInterval(ticker);
	delete HTMLParagraphElement.prototype.getBoundingClientRect;
	return { ms: performance.now() - started, longest, layouts: layouts.count };`;

it.skipIf(!existsSync(hostBinary))(
	'dialogue paging on the desktop host',
	async () => {
		const harness = await startHarness();
		const host = await harness.start();
		try {
			const driver = host.driver;
			await waitForBridge(driver);
			const folder = 'qm_0a1b2c3d_paging';
			const dir = join(harness.appLocalData(), 'projects', folder);
			mkdirSync(dir, { recursive: true });
			writeFileSync(join(dir, 'story.json'), JSON.stringify(story));
			const lines = ['dialogue paging on the host (play-test page, default layout; one line):'];
			for (const kb of sizesKb)
				for (const kind of ['spaced', 'unbroken']) {
					// A fresh page each time: the line before never shares its work.
					await loadPage(driver, `qm://localhost/editor/${folder}/play`);
					await waitFor(
						'the workspace',
						async () => (await driver.findElements(By.css('[data-loaded="true"]')))[0],
						120_000
					);
					const result = await inPage<{ ms: number; longest: number; layouts: number }>(
						driver,
						playLine,
						kind,
						kb
					);
					lines.push(
						`  ${kind.padEnd(9)}${String(kb).padStart(5)} KB  first part after ${result.ms.toFixed(0).padStart(6)} ms` +
							`  longest without an answer ${result.longest.toFixed(0).padStart(6)} ms  ${result.layouts} layouts`
					);
				}
			console.log(lines.join('\n'));
		} finally {
			await host.quit();
			await harness.close();
		}
	},
	900_000
);
