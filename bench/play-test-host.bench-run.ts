/**
 * Play-testing a large project on the real desktop host (under Xvfb, through WebKitWebDriver): a
 * story of about 60 MB (terrain, and 22,000 dialogue actions of 2 KB each) is opened on the
 * play-test page; the figures are the time to the loaded workspace and the longest the page went
 * without answering while idle, while saving a slot and while restarting the game. Needs `make host`.
 */
import { existsSync, mkdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { it } from 'vitest';
import { hostBinary, inPage, loadPage, startHarness, waitFor, waitForBridge } from '../host/e2e/harness';
import { bigStory } from '../frontend/model/testing/big-story';

/** The big story with its first map's events full of dialogue: about 60 MB of JSON. */
function sixtyMegabyteStory(): Record<string, unknown> {
	const story = bigStory() as { maps: Record<string, unknown>[] };
	const line = 'Ann: ' + 'word '.repeat(400);
	story.maps[0].storyEvents = Array.from({ length: 220 }, (_, e) => ({
		id: `e${e}`,
		name: `Event ${e}`,
		actions: Array.from({ length: 100 }, (_, a) => ({
			id: `a${e}-${a}`,
			type: 'dialogueAction',
			name: 'Dialogue',
			dialogue: line
		}))
	}));
	return story;
}

it.skipIf(!existsSync(hostBinary))('play-test of a 60 MB story on the desktop host', async () => {
	const harness = await startHarness();
	const host = await harness.start();
	try {
		const driver = host.driver;
		await waitForBridge(driver);
		const folder = 'qm_0a1b2c3d_big';
		const dir = join(harness.appLocalData(), 'projects', folder);
		mkdirSync(dir, { recursive: true });
		writeFileSync(join(dir, 'story.json'), JSON.stringify(sixtyMegabyteStory()));
		const megabytes = statSync(join(dir, 'story.json')).size / 1e6;

		const start = performance.now();
		await loadPage(driver, `qm://localhost/editor/${folder}/play`);
		await waitFor(
			'the workspace',
			async () => (await driver.findElements(By.css('[data-loaded="true"]')))[0],
			300_000
		);
		const open = performance.now() - start;

		/** The longest wait for the page to answer over 15 s after `act`. */
		const longestGap = async (act: () => Promise<unknown>) => {
			await act();
			let longest = 0;
			let last = performance.now();
			const end = last + 15_000;
			while (performance.now() < end) {
				await inPage(driver, 'return 1;');
				const now = performance.now();
				longest = Math.max(longest, now - last);
				last = now;
				await new Promise((done) => setTimeout(done, 200));
			}
			return longest;
		};
		const idle = await longestGap(async () => {});
		const save = await longestGap(async () => {
			const button = await waitFor(
				'the save button',
				async () => {
					const found = (await driver.findElements(By.css('[data-testid="create-save"]')))[0];
					return found && (await found.isEnabled()) ? found : undefined;
				},
				120_000
			);
			await button.click();
		});
		const restart = await longestGap(() =>
			inPage(
				driver,
				`[...document.querySelectorAll('button')].find((b) => b.textContent.includes('Restart game')).click();`
			)
		);
		console.log(
			[
				`play-test of a ${megabytes.toFixed(0)} MB story on the host:`,
				`  open to the loaded workspace: ${(open / 1000).toFixed(1)} s`,
				`  longest time without an answer (each over 15 s, polled every 200 ms):`,
				`    idle ${idle.toFixed(0)} ms, saving a slot ${save.toFixed(0)} ms, restarting ${restart.toFixed(0)} ms`
			].join('\n')
		);
	} finally {
		await host.quit();
		await harness.close();
	}
});
