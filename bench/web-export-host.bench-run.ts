/**
 * The web export of the example project in the real host (under Xvfb), end to end: "Export for Web
 * (HTML5)" on the settings page, the native save dialog answered as a user would, and two clocks
 * to "Export complete!" (the file on disk): from the Return key (xdotool's press and release, the
 * page's clock set against the system's), and from the dialog's answer (the first step the page
 * shows after it). Between the two lies the toolkit's file chooser: it answers a Return only after
 * its Save button has shown itself pressed (GTK's activation feedback, 250 ms) once for the key and
 * once more after it has checked the name, about 500 ms here whatever the export. Also the time of
 * each step the status line shows (in the desktop shell: the asset files looked up, the story
 * packed, the archive written by the host). Against `zip -0 -r` of the same files (the written
 * archive unpacked) in the same run (goal: at most 2x). `QM_E2E_BINARY` runs it on another build.
 * Needs `make host`. */
import { execFile, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { By, type WebDriver } from 'selenium-webdriver';
import { it } from 'vitest';
import { answerSaveDialog } from '../host/e2e/native-dialogs';
import {
	hostBinary,
	inPage,
	loadPage,
	startHarness,
	waitFor,
	waitForBridge,
	type Harness
} from '../host/e2e/harness';
import { bigStory } from '../frontend/model/testing/big-story';
import { pngFrom } from '../scripts/lib/pixels.mjs';

const run = promisify(execFile);
const exampleFolder = 'qm_dfh7wren_dead-friend';
const bigFolder = 'qm_b16b16b1_big-story';

function median(samples: number[]): number {
	const sorted = [...samples].sort((a, b) => a - b);
	return sorted[Math.floor(sorted.length / 2)];
}

/** The big story with 200 images, each a 96 x 96 picture of its own (as the page-side benchmark makes it). */
function bigProject(): { story: Record<string, unknown>; assets: Map<string, Uint8Array> } {
	const assets = new Map<string, Uint8Array>();
	const images = [];
	let seed = 11;
	const random = () => (seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0) / 2 ** 32;
	for (let i = 0; i < 200; i++) {
		const reference = encodeURIComponent(`asset-${i.toString(36).padStart(10, '0')}-picture-${i}.png`);
		assets.set(
			reference,
			pngFrom(96, 96, () => [Math.floor(random() * 256), Math.floor(random() * 256), i % 256, 255])
		);
		images.push({ id: `img-${i}`, name: `Picture ${i}`, url: reference });
	}
	const story = bigStory();
	const metadata = { ...(story.metadata as object), storyId: 'b16b16b1' };
	return { story: { ...story, metadata, images }, assets };
}

/**
 * Page-side: notes the time of every status line the export shows, on `window.__qmSteps`, and the
 * longest time between two runs of a 4 ms timer (`window.__qmHeld`, ms) until the export ends: how
 * long the page's thread did not answer. (A message ping-pong would measure finer, but keeps the
 * page's thread busy and slows what is measured.)
 */
const watchStatus = `
	window.__qmSteps = [];
	window.__qmHeld = 0;
	let last = performance.now();
	const timer = setInterval(() => {
		const now = performance.now();
		window.__qmHeld = Math.max(window.__qmHeld, now - last);
		last = now;
		if (window.__qmSteps.some((step) => step.text.startsWith('Export complete!'))) clearInterval(timer);
	}, 4);
	const observer = new MutationObserver(() => {
		const text = document.querySelector('[data-testid="web-export-status"]')?.textContent.replace(/\\s+/g, ' ').trim() ?? '';
		const steps = window.__qmSteps;
		if (text && steps[steps.length - 1]?.text !== text) steps.push({ text, at: performance.now() });
	});
	observer.observe(document.body, { subtree: true, childList: true, characterData: true });`;

/** Exports the project four times (the first a warm-up) and prints the figures against `zip -0 -r`. */
async function exportRounds(
	driver: WebDriver,
	harness: Harness,
	scratch: string,
	folder: string,
	label: string,
	goal: number
): Promise<void> {
	await loadPage(driver, `qm://localhost/editor/${folder}/settings`);
	const button = await waitFor(
		'the export button',
		async () =>
			(await driver.findElements(By.xpath("//button[normalize-space()='Export for Web (HTML5)']")))[0],
		60_000
	);
	await new Promise((done) => setTimeout(done, 5000));

	const exports: number[] = [];
	const fromEnter: number[] = [];
	const fromEnterSent: number[] = [];
	const held: number[] = [];
	const phases: Record<string, number[]> = {};
	const zips: number[] = [];
	let size = 0;
	for (let round = 0; round < 4; round++) {
		const path = join(scratch, `${folder}-export-${round}.zip`);
		await inPage<void>(driver, watchStatus);
		await button.click();
		const enter = await answerSaveDialog(harness, 'Export Game', path);
		await waitFor(
			'the export to end',
			async () =>
				(
					await inPage<string>(
						driver,
						`return document.querySelector('[data-testid="web-export-status"]')?.textContent.replace(/\\s+/g, ' ').trim() ?? '';`
					)
				).startsWith('Export complete!') || undefined,
			120_000
		);
		const steps = await inPage<{ text: string; at: number }[]>(driver, 'return window.__qmSteps;');
		// The first status line after the dialog's answer ("Preparing export..." shows while it is open).
		const first = steps.find((step) => step.text !== 'Preparing export...');
		const at = (prefix: string) => steps.find((step) => step.text.startsWith(prefix))?.at ?? NaN;
		if (!first) throw new Error(`no steps seen: ${JSON.stringify(steps)}`);
		const done = at('Export complete!');
		const heldMs = await inPage<number>(driver, 'return window.__qmHeld;');
		// The page's clock as the time since the epoch, to set against the key's.
		const origin = await inPage<number>(driver, 'return performance.timeOrigin;');
		size = statSync(path).size;

		// The yardstick: the same files stored by zip.
		const unpacked = join(scratch, `${folder}-unpacked-${round}`);
		mkdirSync(unpacked);
		await run('unzip', ['-q', path, '-d', unpacked]);
		const began = performance.now();
		const zipped = spawnSync('zip', ['-0', '-r', '-q', join(scratch, `${folder}-zip-${round}.zip`), '.'], {
			cwd: unpacked
		});
		if (zipped.status !== 0) throw new Error(`zip failed: ${zipped.stderr}`);
		const zipMs = performance.now() - began;
		rmSync(unpacked, { recursive: true, force: true });
		if (round === 0) continue;
		exports.push(done - first.at);
		fromEnter.push(origin + done - enter.before);
		fromEnterSent.push(origin + done - enter.after);
		held.push(heldMs);
		zips.push(zipMs);
		const phase = (name: string, ms: number) => (phases[name] ??= []).push(ms);
		// Each step's time: from the last line of the step before (or the first line) to its own last
		// line. The status line shows the latest step: a step that ends within one frame of the next
		// may not be seen.
		let previous = first.at;
		const lines = steps.slice(steps.indexOf(first));
		lines.forEach((line, index) => {
			const step = line.text.replace(/ \(.*$/, '');
			const next = lines[index + 1];
			if (next && next.text.replace(/ \(.*$/, '') === step) return;
			phase(step, line.at - previous);
			previous = line.at;
		});
	}
	const e = median(exports);
	const z = median(zips);
	console.log(
		[
			`the web export of ${label} on the host (${hostBinary}); load average ${loadavg()
				.map((n) => n.toFixed(1))
				.join(' ')}`,
			`  archive ${(size / 1e6).toFixed(2)} MB`,
			`  Return pressed to "Export complete!": ${fromEnter.map((ms) => ms.toFixed(0)).join(', ')} ms, median ${median(fromEnter).toFixed(0)} ms (from the key's sending ended: median ${median(fromEnterSent).toFixed(0)} ms)`,
			`  dialog answered (first step shown) to "Export complete!": ${exports.map((ms) => ms.toFixed(0)).join(', ')} ms, median ${e.toFixed(0)} ms`,
			...Object.entries(phases).map(
				([name, values]) => `    ${name.padEnd(16)} median ${median(values).toFixed(0)} ms`
			),
			`  longest the page did not answer: ${held.map((ms) => ms.toFixed(0)).join(', ')} ms`,
			`  zip -0 -r of the same files: median ${z.toFixed(0)} ms`,
			`  ratio from Return ${(median(fromEnter) / z).toFixed(2)} x, from the first step ${(e / z).toFixed(2)} x (goal: at most ${goal}x)`
		].join('\n')
	);
}

it.skipIf(!existsSync(hostBinary))(
	'the web export of the example project and of a big story on the host, end to end',
	async () => {
		const scratch = mkdtempSync(join(tmpdir(), 'qm-web-export-host-'));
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
			await exportRounds(driver, harness, scratch, exampleFolder, 'the example project', 2);
			const big = bigProject();
			const project = join(harness.appLocalData(), 'projects', bigFolder);
			mkdirSync(join(project, 'assets'), { recursive: true });
			// As the editor saves it: the export then copies the saved maps from it.
			writeFileSync(join(project, 'story.json'), JSON.stringify(big.story, null, 2));
			for (const [reference, bytes] of big.assets) writeFileSync(join(project, 'assets', reference), bytes);
			await exportRounds(driver, harness, scratch, bigFolder, 'the big story (50 maps, 200 assets)', 3);
		} finally {
			await host.quit();
			await harness.close();
			rmSync(scratch, { recursive: true, force: true });
		}
	}
);
