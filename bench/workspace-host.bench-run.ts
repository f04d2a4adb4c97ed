/**
 * The workspace on the real desktop host (under Xvfb, driven through WebKitWebDriver): opening
 * the 50-map story and the time from an edit in the story store to its bytes on disk, through the
 * desktop back-end and the page bridge, for that story and for a small one. The page's own
 * JSON.parse + JSON.stringify of the same story is the yardstick. Needs `make host`.
 */
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { it } from 'vitest';
import { findStoryStoreSource, renameStorySource } from '../frontend/e2e/app-stores';
import { hostBinary, inPage, startHarness, waitFor, waitForBridge } from '../host/e2e/harness';
import { bigStory } from '../frontend/model/testing/big-story';

function median(samples: number[]): number {
	const sorted = [...samples].sort((a, b) => a - b);
	return sorted[Math.floor(sorted.length / 2)];
}

it.skipIf(!existsSync(hostBinary))('workspace on the desktop host: open and edit-to-disk', async () => {
	const harness = await startHarness();
	const host = await harness.start();
	try {
		const driver = host.driver;
		await waitForBridge(driver);
		const projects = join(harness.appLocalData(), 'projects');
		const stories = {
			big: { folder: 'qm_0a1b2c3d_big', story: bigStory() },
			small: {
				folder: 'qm_0a1b2c3e_small',
				story: { storyName: 'small', metadata: { schemaVersion: 3 }, maps: [] }
			}
		};
		for (const { folder, story } of Object.values(stories)) {
			mkdirSync(join(projects, folder), { recursive: true });
			writeFileSync(join(projects, folder, 'story.json'), JSON.stringify(story, null, 2));
		}
		const lines: string[] = [];
		for (const [label, { folder, story }] of Object.entries(stories)) {
			const file = join(projects, folder, 'story.json');
			let start = performance.now();
			await driver.get(`qm://localhost/editor/${folder}/settings`);
			await waitFor(
				'the workspace',
				async () => (await driver.findElements(By.css('[data-loaded="true"]')))[0],
				60_000
			);
			const open = performance.now() - start;
			if (!(await inPage<boolean>(driver, `return (${findStoryStoreSource})(args[0]);`, story.storyName)))
				throw new Error('story store not found');
			const bare = await inPage<number>(
				driver,
				`let story; window.__qmStoryStore.subscribe((v) => (story = v))();
				 const text = JSON.stringify(story, null, 2);
				 const start = performance.now();
				 JSON.stringify(JSON.parse(text), null, 2);
				 return performance.now() - start;`
			);
			const latencies: number[] = [];
			for (let round = 0; round < (label === 'big' ? 5 : 20); round++) {
				await new Promise((done) => setTimeout(done, 1100)); // outside the quiet window
				const name = `edit ${label} ${round}`;
				start = performance.now();
				await inPage<void>(driver, `(${renameStorySource})(args[0]);`, name);
				while (!readFileSync(file, 'utf8').includes(`"${name}"`))
					await new Promise((done) => setTimeout(done, 2));
				latencies.push(performance.now() - start);
			}
			lines.push(
				`${label} (${(readFileSync(file).length / 1e6).toFixed(2)} MB): open to workspace shown ${open.toFixed(0)} ms` +
					`, page JSON.parse + JSON.stringify ${bare.toFixed(0)} ms` +
					`, edit to bytes on disk median ${median(latencies).toFixed(0)} ms (max ${Math.max(...latencies).toFixed(0)} ms, ${latencies.length} edits)`
			);
		}
		console.log(lines.join('\n'));
	} finally {
		await host.quit();
		await harness.close();
	}
});
