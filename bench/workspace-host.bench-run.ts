/**
 * The workspace on the real desktop host (under Xvfb, driven through WebKitWebDriver), for the
 * 50-map story (25.6 MB) and a small one. Each figure is set against a bare read of the same file
 * through the byte path + the page's own JSON.parse + JSON.stringify of it, measured in the same
 * page in the same run:
 *
 * - open to workspace shown: from a click on the project's card in the hub to the workspace shown
 *   (its first frame after loading); also from loading the project's address afresh (app start
 *   included);
 * - a one-cell edit (as the map editor writes one) to its bytes on disk: the first after opening,
 *   and the median of later ones; a rename of the story (an edit that names no map) as well;
 * - the longest main-thread task during such an autosave: the longest gap of a message loop the
 *   page runs from the edit until the bytes are on disk, against a bare JSON.stringify.
 *
 * The bytes are on disk when `story.json` is a new file (the host replaces it by a rename) that
 * holds the edit; the time is taken when the new file appears. Needs `make host`.
 */
import { mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { existsSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { it } from 'vitest';
import {
	findStoryMapsSource,
	findStoryStoreSource,
	paintCellSource,
	renameStorySource
} from '../frontend/e2e/app-stores';
import { bigStory } from '../frontend/model/testing/big-story';
import { hostBinary, inPage, loadPage, startHarness, waitFor, waitForBridge } from '../host/e2e/harness';

function median(samples: number[]): number {
	const sorted = [...samples].sort((a, b) => a - b);
	return sorted[Math.floor(sorted.length / 2)];
}

const ms = (value: number) => `${value.toFixed(0)} ms`;

/**
 * CPU time (ms, in 10 ms ticks) the main threads of the host's web processes have used: unlike a
 * gap in the page's message loop it does not count time the thread waited for a busy machine.
 */
function webMainThreadCpu(hostPid: number): number {
	let total = 0;
	for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
		try {
			const status = readFileSync(`/proc/${pid}/status`, 'utf8');
			if (!/^Name:\s+WebKitWebProces/m.test(status) || !new RegExp(`^PPid:\\s+${hostPid}$`, 'm').test(status))
				continue;
			const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
			const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
			total += (Number(fields[11]) + Number(fields[12])) * 10;
		} catch {
			// gone meanwhile
		}
	}
	return total;
}

/** Page-side: runs a message loop and answers a function that stops it with its longest gap. */
const startProbe = `
	const channel = new MessageChannel();
	let last = performance.now(), longest = 0, running = true;
	channel.port1.onmessage = () => {
		const now = performance.now();
		longest = Math.max(longest, now - last);
		last = now;
		if (running) channel.port2.postMessage(0);
	};
	channel.port2.postMessage(0);
	window.__qmProbe = () => { running = false; channel.port1.close(); return Math.max(longest, performance.now() - last); };`;

/**
 * Page-side: a bare read of the story's file through the byte path, decoded, + the page's own
 * JSON.parse + JSON.stringify of it (median of three).
 */
const jsonYardstick = `
	const both = [], stringify = [];
	for (let i = 0; i < 3; i++) {
		let start = performance.now();
		const response = await fetch('/__bridge/read_file?path=' + encodeURIComponent(args[0]), { cache: 'no-store' });
		const text = new TextDecoder().decode(await response.arrayBuffer());
		const story = JSON.parse(text);
		const mid = performance.now();
		JSON.stringify(story, null, 2);
		const end = performance.now();
		both.push(end - start);
		stringify.push(end - mid);
	}
	const mid = (list) => list.sort((a, b) => a - b)[1];
	return { both: mid(both), stringify: mid(stringify) };`;

it.skipIf(!existsSync(hostBinary))('workspace on the desktop host: open and edit-to-disk', async () => {
	const harness = await startHarness();
	const host = await harness.start();
	try {
		const driver = host.driver;
		await waitForBridge(driver);
		const projects = join(harness.appLocalData(), 'projects');
		const stories = {
			big: { folder: 'qm_0a1b2c3d_big', story: bigStory(), rounds: 8 },
			small: {
				folder: 'qm_0a1b2c3e_small',
				story: {
					storyName: 'small',
					metadata: { storyId: '0a1b2c3e', schemaVersion: 3 },
					maps: [{ id: 'map-0', name: 'Map 0', tileSize: 16, terrainLayers: [{ id: 'l', terrainGrid: {} }] }],
					player: { startingMap: 'map-0' }
				},
				rounds: 20
			}
		};
		for (const { folder, story } of Object.values(stories)) {
			mkdirSync(join(projects, folder), { recursive: true });
			writeFileSync(join(projects, folder, 'story.json'), JSON.stringify(story, null, 2));
		}
		const lines: string[] = [];
		for (const [label, { folder, story, rounds }] of Object.entries(stories)) {
			const file = join(projects, folder, 'story.json');
			const loaded = async () => (await driver.findElements(By.css('[data-loaded="true"]')))[0];

			// Open from the hub: the click, then the first frame that shows the loaded workspace.
			const fromHub: number[] = [];
			for (let round = 0; round < 3; round++) {
				await loadPage(driver, 'qm://localhost/editor');
				await waitFor(
					'the card',
					async () => (await driver.findElements(By.css(`[data-folder]`)))[0],
					30_000
				);
				fromHub.push(
					await inPage<number>(
						driver,
						`const card = [...document.querySelectorAll('[data-folder]')].find((c) => c.textContent.includes(args[0]));
						const start = performance.now();
						card.click();
						await new Promise((done) => {
							const shown = () => document.querySelector('[data-loaded="true"]');
							const observer = new MutationObserver(() => shown() && (observer.disconnect(), done()));
							observer.observe(document.body, { subtree: true, childList: true, attributes: true });
						});
						await new Promise((done) => requestAnimationFrame(() => done()));
						return performance.now() - start;`,
						story.storyName
					)
				);
			}
			// Open from the project's address: the whole program page starts first.
			const fromAddress: number[] = [];
			for (let round = 0; round < 3; round++) {
				await loadPage(driver, 'qm://localhost/editor');
				const start = performance.now();
				await driver.get(`qm://localhost/editor/${folder}/settings`);
				await waitFor('the workspace', loaded, 60_000);
				fromAddress.push(performance.now() - start);
			}
			await waitFor('the workspace', loaded, 60_000);
			const json = await inPage<{ both: number; stringify: number }>(driver, jsonYardstick, file);
			if (!(await inPage<boolean>(driver, `return (${findStoryStoreSource})(args[0]);`, story.storyName)))
				throw new Error('story store not found');
			if (!(await inPage<boolean>(driver, `return (${findStoryMapsSource})();`)))
				throw new Error('story maps not found');
			// The workspace prepares the first save in the background after opening.
			await new Promise((done) => setTimeout(done, 3000));

			/** An edit made in the page; answers the time until its bytes are on disk and the longest task. */
			const toDisk = async (edit: string, mark: string, ...args: unknown[]) => {
				await new Promise((done) => setTimeout(done, 1100)); // outside the quiet window
				const before = statSync(file).ino;
				const cpu = webMainThreadCpu(host.pid());
				const start = performance.now();
				await inPage<void>(driver, `${startProbe} (${edit})(...args);`, ...args);
				// The host replaces the file by a rename: a new file is a finished save. Its time is
				// taken before its content is checked (reading 25 MB takes a while here).
				let latency: number;
				for (let seen = before; ;) {
					const now = statSync(file, { throwIfNoEntry: false });
					if (now && now.ino !== seen) {
						latency = performance.now() - start;
						seen = now.ino;
						if (readFileSync(file, 'utf8').includes(mark)) break;
					}
					await new Promise((done) => setImmediate(done));
				}
				const longest = await inPage<number>(driver, 'return window.__qmProbe();');
				return { latency, longest, cpu: webMainThreadCpu(host.pid()) - cpu };
			};
			type Save = { latency: number; longest: number; cpu: number };
			const cells: Save[] = [];
			for (let round = 0; round < rounds; round++) {
				const value = `edit-${label}-${round}`;
				cells.push(await toDisk(paintCellSource, `"${value}"`, 'map-0', 3, round + 1, value));
			}
			const renames: Save[] = [];
			for (let round = 0; round < 3; round++) {
				const name = `renamed ${label} ${round}`;
				renames.push(await toDisk(renameStorySource, `"${name}"`, name));
			}
			const later = cells.slice(1);
			// The small story's read and JSON take next to no time (a few ms of fixed cost): no ratio for it.
			const ratio = (value: number, to: number) => (to >= 50 ? `${(value / to).toFixed(2)}x` : '-');
			lines.push(
				`${label} (${(readFileSync(file).length / 1e6).toFixed(2)} MB): bare read + page JSON.parse + JSON.stringify ${ms(json.both)}, JSON.stringify ${ms(json.stringify)}`,
				`  open from the hub to workspace shown: median ${ms(median(fromHub))} = ${ratio(median(fromHub), json.both)} (${fromHub.map(ms).join(', ')}; goal at most 2x)`,
				`  open from the project address (program page start included): median ${ms(median(fromAddress))} = ${ratio(median(fromAddress), json.both)}`,
				`  one-cell edit to bytes on disk: first after opening ${ms(cells[0].latency)}, later median ${ms(median(later.map((c) => c.latency)))} = ${ratio(median(later.map((c) => c.latency)), json.both)} (max ${ms(Math.max(...later.map((c) => c.latency)))}, ${later.length} edits; goal at most 0.5x)`,
				`  longest main-thread task during a one-cell autosave: median ${ms(median(later.map((c) => c.longest)))} = ${ratio(median(later.map((c) => c.longest)), json.stringify)} of JSON.stringify, max ${ms(Math.max(...cells.map((c) => c.longest)))} (goal at most 0.25x); main-thread CPU over the whole save: median ${ms(median(later.map((c) => c.cpu)))}`,
				`  story rename (names no map) to bytes on disk: median ${ms(median(renames.map((r) => r.latency)))}, longest task ${ms(Math.max(...renames.map((r) => r.longest)))}`
			);
		}
		console.log(
			[
				`load average ${loadavg()
					.map((n) => n.toFixed(1))
					.join(' ')}`,
				...lines
			].join('\n')
		);
	} finally {
		await host.quit();
		await harness.close();
	}
});
