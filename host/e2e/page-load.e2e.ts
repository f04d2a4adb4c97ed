import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { inPage, loadPage, startHarness, waitForBridge, type Harness, type HostSession } from './harness';
import { assetUrl, solidPng } from './fixtures';

let harness: Harness;
let host: HostSession;

beforeAll(async () => {
	harness = await startHarness();
	host = await harness.start();
	await waitForBridge(host.driver);
});

afterAll(async () => {
	await host?.quit();
	await harness?.close();
});

describe('page loads', () => {
	it('hand over the new page, whose first fetches on both schemes get the file, on each of 50 loads', async () => {
		const image = join(harness.appLocalData(), 'projects', 'p1', 'assets', 'first fetch.png');
		mkdirSync(join(image, '..'), { recursive: true });
		writeFileSync(image, solidPng(3, 2, [10, 200, 30, 255]));
		const expected = Array.from(readFileSync(image));
		// "/" redirects to the hub inside the page while it starts: loading the hub right after it
		// leaves a page that is still changing its history entry, which is when a load could be
		// handed over before it had even begun.
		const pages = Array.from({ length: 25 }, () => ['qm://localhost/', 'qm://localhost/editor']).flat();
		const wrong: unknown[] = [];
		for (const [index, url] of pages.entries()) {
			await loadPage(host.driver, url);
			// Fetched at once, as the page's own start-up does: the asset scheme and the byte path
			// of the application scheme, both for the same file.
			const fetched = await inPage<{ asset: unknown; bytes: unknown }>(
				host.driver,
				`const read = async (url) => {
					try {
						const response = await fetch(url);
						return response.ok ? Array.from(new Uint8Array(await response.arrayBuffer())) : response.status;
					} catch (error) {
						return String(error);
					}
				};
				return {
					asset: await read(args[0]),
					bytes: await read('/__bridge/read_file?path=' + encodeURIComponent(args[1]))
				};`,
				assetUrl(image),
				image
			);
			const same = (value: unknown) => JSON.stringify(value) === JSON.stringify(expected);
			if (!same(fetched.asset) || !same(fetched.bytes))
				wrong.push({ load: index, url, asset: fetched.asset, bytes: fetched.bytes });
		}
		expect(wrong).toEqual([]);
	});
});
