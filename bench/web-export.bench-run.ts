/**
 * The web export of the example project and of a 50-map, 200-asset story, against `zip -0 -r` of
 * the same files (the unpacked player, the assets under game-assets/ and a game.dat of the same
 * bytes) in the same run: time (goal: at most 2x) and size (goal: at most 1.05x). The export reads
 * its assets from disk and the player archive the editor's build carries (`npx vite build` first).
 */
import { spawnSync } from 'node:child_process';
import { mkdir, mkdtemp, readFile, rm, stat, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import JSZip from 'jszip';
import { it } from 'vitest';
import { pngFrom } from '../scripts/lib/pixels.mjs';
import { bigStory } from '../frontend/model/testing/big-story';

function median(samples: number[]): number {
	const sorted = [...samples].sort((a, b) => a - b);
	return sorted[Math.floor(sorted.length / 2)];
}

interface Project {
	name: string;
	story: Record<string, unknown>;
	/** Reference → bytes of the project's asset files. */
	assets: Map<string, Uint8Array>;
}

async function exampleProject(): Promise<Project> {
	const zip = await JSZip.loadAsync(
		await readFile(resolve('frontend/static/example-project-dead-friend-horror.zip'))
	);
	const assets = new Map<string, Uint8Array>();
	let story: Record<string, unknown> = {};
	for (const entry of Object.values(zip.files)) {
		if (entry.dir) continue;
		if (entry.name.endsWith('/story.json')) story = JSON.parse(await entry.async('string'));
		else assets.set(entry.name.slice(entry.name.lastIndexOf('/') + 1), await entry.async('uint8array'));
	}
	return { name: 'example project', story, assets };
}

/** The big story with 200 images, each a 96 x 96 picture of its own. */
function bigProject(): Project {
	const story = bigStory();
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
	return { name: '50 maps, 200 assets', story: { ...story, images }, assets };
}

it('web export against zip -0 -r of the same files', async () => {
	const { buildWebExport } = await import('$shell/export/web-export');
	const { collectUsedAssetRefs } = await import('$assets/registry/used-assets');
	const player = await readFile(resolve('build/frontend/game-container.zip'));
	const work = await mkdtemp(join(tmpdir(), 'qm-bench-export-'));
	const lines: string[] = [];
	try {
		for (const project of [await exampleProject(), bigProject()]) {
			// The project's files on disk, read back the way the export reads them.
			const assetsDir = join(work, 'project', 'assets');
			await rm(join(work, 'project'), { recursive: true, force: true });
			await mkdir(assetsDir, { recursive: true });
			for (const [reference, bytes] of project.assets) await writeFile(join(assetsDir, reference), bytes);
			const deps = {
				fetchPlayerArchive: async () => new Response(player),
				readAssetBinary: async (_folder: string, reference: string) => {
					try {
						return new Uint8Array(await readFile(join(assetsDir, reference)));
					} catch {
						return null;
					}
				},
				collectUsedAssetRefs: (story: never) => collectUsedAssetRefs(story)
			};

			const exportTimes: number[] = [];
			let archive: Blob | null = null;
			for (let round = 0; round < 5; round++) {
				const start = performance.now();
				archive = await buildWebExport('project', project.story as never, () => {}, deps);
				exportTimes.push(performance.now() - start);
			}

			// The same files unpacked (game.dat with the export's own bytes), zipped stored.
			const tree = join(work, 'tree');
			await rm(tree, { recursive: true, force: true });
			const exported = await JSZip.loadAsync(await archive!.arrayBuffer());
			for (const entry of Object.values(exported.files)) {
				if (entry.dir) continue;
				await mkdir(dirname(join(tree, entry.name)), { recursive: true });
				await writeFile(join(tree, entry.name), await entry.async('uint8array'));
			}
			const zipTimes: number[] = [];
			const out = join(work, 'plain.zip');
			for (let round = 0; round < 5; round++) {
				await rm(out, { force: true });
				const start = performance.now();
				const zipped = spawnSync('zip', ['-0', '-r', '-q', out, '.'], { cwd: tree });
				zipTimes.push(performance.now() - start);
				if (zipped.status !== 0) throw new Error(`zip failed: ${zipped.stderr}`);
			}
			const plainSize = (await stat(out)).size;
			const timeRatio = median(exportTimes) / median(zipTimes);
			const sizeRatio = archive!.size / plainSize;
			lines.push(
				`${project.name}: ${Object.keys(exported.files).length} entries, game.dat ${(
					(await exported.file('game.dat')!.async('uint8array')).length / 1e6
				).toFixed(2)} MB`,
				`  export: ${median(exportTimes).toFixed(0)} ms, ${(archive!.size / 1e6).toFixed(2)} MB (median of ${exportTimes.length})`,
				`  zip -0 -r: ${median(zipTimes).toFixed(0)} ms, ${(plainSize / 1e6).toFixed(2)} MB`,
				`  time ${timeRatio.toFixed(2)}x (goal: at most 2x), size ${sizeRatio.toFixed(3)}x (goal: at most 1.05x)`
			);
		}
	} finally {
		await rm(work, { recursive: true, force: true });
	}
	console.log(lines.join('\n'));
});
