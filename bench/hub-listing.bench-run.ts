/**
 * The hub's project listing on the real desktop host: 200 projects listed through the page bridge
 * against 200 bare byte-path reads (`read_file`, the same reads, nothing else) in the same run, and
 * the bridge calls and byte-path reads the listing makes per project. Needs `make build` (build/host/qm-maker) and Xvfb.
 */
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { build } from 'vite';
import { it } from 'vitest';
import { inPage, startHarness, waitForBridge } from '../host/e2e/harness';

const projectCount = 200;
const rounds = 7;

async function buildListingBundle(): Promise<string> {
	const frontend = resolve('frontend');
	const outDir = mkdtempSync(join(tmpdir(), 'qm-bench-listing-'));
	try {
		await build({
			configFile: false,
			logLevel: 'warn',
			plugins: [
				{
					// Every import of the page-bridge module gets the counting one.
					name: 'count-bridge-calls',
					enforce: 'pre',
					async resolveId(source, importer) {
						if (!importer || importer.endsWith('counting-bridge.ts')) return null;
						if (!/(^|\/)shell-bridge(\.ts)?$/.test(source)) return null;
						return resolve('bench/hub-listing/counting-bridge.ts');
					}
				}
			],
			resolve: {
				alias: {
					$model: join(frontend, 'model'),
					$runtime: join(frontend, 'runtime'),
					$shell: join(frontend, 'shell'),
					$storage: join(frontend, 'storage')
				}
			},
			build: {
				outDir,
				emptyOutDir: true,
				lib: {
					entry: resolve('bench/hub-listing/entry.ts'),
					formats: ['iife'],
					name: 'qmBenchListing',
					fileName: () => 'listing.js'
				}
			}
		});
		return readFileSync(join(outDir, 'listing.js'), 'utf8');
	} finally {
		rmSync(outDir, { recursive: true, force: true });
	}
}

function median(samples: number[]): number {
	const sorted = [...samples].sort((a, b) => a - b);
	return sorted[Math.floor(sorted.length / 2)];
}

it('hub listing of 200 projects against bare reads, on the real host', async () => {
	const [harness, bundle] = await Promise.all([startHarness(), buildListingBundle()]);
	const host = await harness.start();
	try {
		await waitForBridge(host.driver);
		const root = join(harness.appLocalData(), 'projects');
		const story = (i: number) =>
			JSON.stringify(
				{
					storyName: `Project ${i}`,
					metadata: { storyId: i.toString(16).padStart(8, '0'), lastUpdated: 1_700_000_000_000 + i },
					maps: [{ id: 'map1', name: 'Map', terrainLayers: [], objects: [] }]
				},
				null,
				2
			);
		const files: string[] = [];
		for (let i = 0; i < projectCount; i++) {
			const folder = join(root, `qm_${i.toString(16).padStart(8, '0')}_project-${i}`);
			mkdirSync(folder, { recursive: true });
			writeFileSync(join(folder, 'story.json'), story(i));
			files.push(join(folder, 'story.json'));
		}
		await host.driver.executeScript(bundle);

		const result = await inPage<{
			listing: number[];
			bare: number[];
			readDir: number[];
			calls: Record<string, number>;
			listed: number;
		}>(
			host.driver,
			`const [files, rounds] = args;
			const bridge = window.__QM_SHELL__;
			const invoke = bridge.invoke.bind(bridge);
			const calls = window.qmBridgeCalls;
			const frozen = false;
			// Story files travel over the byte path (plain fetches): count those too.
			const plainFetch = window.fetch.bind(window);
			window.fetch = (input, init) => {
				const url = String(input instanceof Request ? input.url : input);
				const match = /__bridge[/]([a-z_]+)/.exec(url);
				if (match) calls['bytes:' + match[1]] = (calls['bytes:' + match[1]] ?? 0) + 1;
				return plainFetch(input, init);
			};
			const byteRead = async (path) => {
				const response = await plainFetch('qm://localhost/__bridge/read_file?path=' + encodeURIComponent(path), {
					cache: 'no-store'
				});
				if (!response.ok) throw new Error('read_file answered ' + response.status);
				return new Uint8Array(await response.arrayBuffer());
			};
			// The same bound as the listing's story reads.
			const bareReads = async () => {
				let next = 0;
				const worker = async () => {
					while (next < files.length) await byteRead(files[next++]);
				};
				await Promise.all(Array.from({ length: 8 }, worker));
			};
			await window.qmListProjects();
			await bareReads();
			const listing = [];
			const bare = [];
			const readDir = [];
			let listed = 0;
			for (let round = 0; round < rounds; round++) {
				for (const key of Object.keys(calls)) delete calls[key];
				let start = performance.now();
				listed = (await window.qmListProjects()).filter((p) => p.storyData).length;
				listing.push(performance.now() - start);
				start = performance.now();
				await invoke('plugin:fs|read_dir', { path: files[0].split('/').slice(0, -2).join('/') });
				readDir.push(performance.now() - start);
				const roundCalls = { ...calls };
				start = performance.now();
				await bareReads();
				bare.push(performance.now() - start);
				Object.assign(calls, roundCalls);
			}
			for (const key of Object.keys(calls)) calls[key] = calls[key];
			return { listing, bare, calls, listed, frozen, readDir };`,
			files,
			rounds
		);
		if ('error' in (result as object))
			throw new Error(String((result as unknown as { error: string }).error));
		const listing = median(result.listing);
		const bare = median(result.bare);
		const total = Object.values(result.calls).reduce((sum, n) => sum + n, 0);
		console.log(
			[
				`hub listing on the real host: ${result.listed} of ${projectCount} projects listed`,
				`  listing (median of ${rounds}): ${listing.toFixed(1)} ms`,
				`  ${projectCount} bare byte-path reads, 8 at a time (median): ${bare.toFixed(1)} ms`,
				`  ratio: ${(listing / bare).toFixed(2)}x (goal <= 1.3x)`,
				`  of which one read_dir of the root (median): ${median(result.readDir).toFixed(1)} ms`,
				`  bridge calls per listing: ${total} (${(total / projectCount).toFixed(2)} per project): ${JSON.stringify(result.calls)}`
			].join('\n')
		);
	} finally {
		await host.quit();
		await harness.close();
	}
});
