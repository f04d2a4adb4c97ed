/**
 * The restart after "+ New map" → "Create map" on the example project in the real host (under
 * Xvfb): from the click on "Create map" to the first frame that shows the new map's created scene
 * with the game element visible, against a plain `startGame` of the same story on the same map in
 * the same page (goal: at most 1.5x), rounds alternating. `QM_E2E_BINARY` runs it on another
 * build of the host. Needs `make host`.
 */
import { existsSync, readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { it } from 'vitest';
import { findActiveMapSource, findStoryStoreSource } from '../frontend/e2e/app-stores';
import { hostBinary, inPage, loadPage, startHarness, waitFor, waitForBridge } from '../host/e2e/harness';
import { createMapSource, findStartGameSource, plainStartSource, shownSource } from './map-restart-sources';

const exampleFolder = 'qm_dfh7wren_dead-friend';

function median(samples: number[]): number {
	const sorted = [...samples].sort((a, b) => a - b);
	return sorted[Math.floor(sorted.length / 2)];
}

/** Throws the page's error when a script answered one. */
function checked<T>(result: T | { error: string }): T {
	if (result && typeof result === 'object' && 'error' in result) throw new Error(String(result.error));
	return result as T;
}

it.skipIf(!existsSync(hostBinary))(
	'the restart after "Create map" on the example project against a plain start, on the host',
	async () => {
		const harness = await startHarness();
		const host = await harness.start();
		try {
			const driver = host.driver;
			await waitForBridge(driver);
			// The hub puts the example project into the projects folder the first time it lists it.
			await loadPage(driver, 'qm://localhost/editor');
			await waitFor(
				'the example project card',
				async () => (await driver.findElements(By.css(`[data-folder="${exampleFolder}"]`)))[0],
				60_000
			);
			await loadPage(driver, `qm://localhost/editor/${exampleFolder}/maps/map-wake`);
			await waitFor(
				'the map canvas',
				async () => (await driver.findElements(By.css('#game canvas')))[0],
				60_000
			);
			const story = JSON.parse(
				readFileSync(join(harness.appLocalData(), 'projects', exampleFolder, 'story.json'), 'utf8')
			) as { storyName: string };
			const found = (source: string, ...args: unknown[]) =>
				inPage<boolean>(driver, `return (${source})(...args);`, ...args);
			if (!(await found(findActiveMapSource))) throw new Error('no active-map store');
			if (!(await found(findStoryStoreSource, story.storyName))) throw new Error('no story store');
			if (!(await found(findStartGameSource))) throw new Error('no startGame');
			// Logged from here on: the page's warnings while maps are made and games started.
			await inPage<void>(
				driver,
				`window.__qmLogs = [];
				 for (const level of ['warn', 'log', 'error']) {
					const plain = console[level].bind(console);
					console[level] = (...parts) => { window.__qmLogs.push(parts.map(String).join(' ')); plain(...parts); };
				 }
				 await (${shownSource})((key) => key === 'map-wake');`
			);
			const pause = (ms: number) => new Promise((done) => setTimeout(done, ms));
			await pause(3000);

			const created: number[] = [];
			const started: number[] = [];
			for (let round = 0; round < 4; round++) {
				const made = checked(
					await inPage<{ ms: number; mapId: string } | { error: string }>(
						driver,
						`return (${createMapSource})();`
					)
				);
				await pause(2000);
				const plain = checked(
					await inPage<number | { error: string }>(
						driver,
						`return (${plainStartSource})(args[0]);`,
						made.mapId
					)
				);
				await pause(2000);
				// The first round warms the page up.
				if (round === 0) continue;
				created.push(made.ms);
				started.push(plain);
			}
			const logs = await inPage<string[]>(driver, 'return window.__qmLogs;');
			const warnings = logs.filter((line) =>
				/Scene never appeared|Could not return switched map scene|timed out/.test(line)
			);
			const c = median(created);
			const s = median(started);
			console.log(
				[
					`the restart after "Create map" on the example project on the host (${hostBinary}); load average ${loadavg()
						.map((n) => n.toFixed(1))
						.join(' ')}`,
					`  "Create map" to the new map shown   ${created.map((ms) => ms.toFixed(0)).join(', ')} ms, median ${c.toFixed(0)} ms`,
					`  plain startGame to the map shown    ${started.map((ms) => ms.toFixed(0)).join(', ')} ms, median ${s.toFixed(0)} ms`,
					`  ratio                               ${(c / s).toFixed(2)} x (goal <= 1.5 x)`,
					`  scene warnings logged               ${warnings.length ? warnings.join(' | ') : 'none'}`
				].join('\n')
			);
		} finally {
			await host.quit();
			await harness.close();
		}
	}
);
