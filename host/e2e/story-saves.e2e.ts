import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { findStoryMapsSource, findStoryStoreSource, paintCellSource } from '../../frontend/e2e/app-stores';
import { bigStory } from '../../frontend/model/testing/big-story';
import { inPage, loadPage, startHarness, waitFor, waitForBridge, type Harness } from './harness';

// The autosave of a 25 MB story on the real host: what reaches story.json, and what a kill -9 of
// the host in the middle of a save leaves.

let harness: Harness;

beforeAll(async () => {
	harness = await startHarness();
});

afterAll(async () => {
	await harness?.close();
});

const folder = 'qm_0a1b2c3d_big';
const story = bigStory();

/** Canonical story text: what the editor writes. */
const canonical = (text: string) => JSON.stringify(JSON.parse(text), null, 2) === text;

describe('saves of a large story', () => {
	// The first save after opening a file this editor did not write (compact JSON) sends the whole
	// story in parts; once a save has landed, later ones send patches.
	const cases: [string, (value: unknown) => string, number][] = [
		['the whole file, sent in parts', (value) => JSON.stringify(value), 0],
		['a patch of the file', (value) => JSON.stringify(value, null, 2), 1]
	];
	it.each(cases)(
		'a kill -9 during the autosave of %s leaves story.json whole, with the old or the new bytes',
		async (_name, serialise, editsBefore) => {
			const host = await harness.start();
			try {
				const driver = host.driver;
				await waitForBridge(driver);
				const project = join(harness.appLocalData(), 'projects', folder);
				const file = join(project, 'story.json');
				mkdirSync(project, { recursive: true });
				writeFileSync(file, serialise(story));
				await loadPage(driver, `qm://localhost/editor/${folder}/settings`);
				await waitFor(
					'the workspace',
					async () => (await driver.findElements(By.css('[data-loaded="true"]')))[0],
					60_000
				);
				expect(await inPage<boolean>(driver, `return (${findStoryStoreSource})('Big');`)).toBe(true);
				expect(await inPage<boolean>(driver, `return (${findStoryMapsSource})();`)).toBe(true);
				const paint = (value: string) =>
					inPage<void>(driver, `(${paintCellSource})('map-7', 9, 9, args[0]);`, value);
				// Which byte-path requests the saves make.
				await inPage<void>(
					driver,
					`const fetch = window.fetch;
					window.__qmSent = [];
					window.fetch = function (input, init) {
						window.__qmSent.push(String(input));
						return fetch.call(this, input, init);
					};`
				);
				for (let edit = 0; edit < editsBefore; edit++) {
					await paint(`landed-${edit}`);
					await waitFor('the edit on disk', async () =>
						readFileSync(file, 'utf8').includes(`"landed-${edit}"`) ? true : undefined
					);
				}

				if (editsBefore > 0) {
					// The file as opened held exactly the story's bytes: even the first save was a patch.
					const sent = await inPage<string[]>(
						driver,
						`return window.__qmSent.filter((url) => /__bridge\\/(write|patch)_file/.test(url)).map((url) => url.split('?')[0].split('/').pop());`
					);
					expect(sent).toEqual(Array(editsBefore).fill('patch_file'));
				}

				// Edit until a save is caught in the middle (its temporary file is there), then kill.
				const old = readFileSync(file, 'utf8');
				const saving = () => readdirSync(project).some((name) => name.startsWith('.story.json.qm-tmp-'));
				let caught = false;
				for (let edit = 0; edit < 10 && !caught; edit++) {
					await paint(`killed-${edit}`);
					const end = Date.now() + 3_000;
					while (!caught && Date.now() < end) caught = saving();
				}
				process.kill(host.pid(), 'SIGKILL');
				await waitFor('the exit code', host.exitCode);
				host.stopDriver();
				expect(caught).toBe(true);

				const left = readFileSync(file, 'utf8');
				expect(canonical(left) || left === old).toBe(true);
				if (left !== old) expect(left).toMatch(/"killed-\d+"/);
				expect(JSON.parse(left).maps).toHaveLength(50);
			} finally {
				await host.quit();
			}
		},
		120_000
	);
});
