/**
 * Asset packs, in Node: importing a 100 MB stored pack of 400 images into a project (the files
 * written to a temporary folder), against JSZip's own bare `loadAsync` plus reading every entry of
 * the same file, in one run: time and peak memory above the baseline (heap plus array buffers,
 * sampled every millisecond and at each step). Then a 10 MB deflate bomb declaring 10 GB: the
 * time until it is refused and the memory it leaves behind.
 */
import { randomFillSync } from 'node:crypto';
import { mkdir, mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setFlagsFromString } from 'node:v8';
import { runInNewContext } from 'node:vm';
import JSZip from 'jszip';
import { it } from 'vitest';
import { deepCopy, defaultStory, storyStore, type Story } from '$model';
import { isVisiblePackEntry, listPackEntries } from '$asset-packs/pack-entries';
import { addAllPackAssets, setPackImportStorage, type PackImportStorage } from '$asset-packs/pack-import';
import { parseAssetPack } from '$asset-packs/pack-reader';
import { exportAssetPack } from '$asset-packs/pack-writer';
import { handZip, manifestText, zerosDeflated } from '$asset-packs/testing/hand-zip';

setFlagsFromString('--expose-gc');
const gc = runInNewContext('gc') as () => void;

const imageCount = 400;
const imageSize = 256 * 1024;

const used = () => {
	const memory = process.memoryUsage();
	return memory.heapUsed + memory.external;
};

function settled(): number {
	gc();
	gc();
	return used();
}

/** Runs `work` and answers its time and the peak of memory above what was in use before it. */
async function measure<T>(work: (sample: () => void) => Promise<T>) {
	const baseline = settled();
	let peak = baseline;
	const sample = () => {
		peak = Math.max(peak, used());
	};
	const timer = setInterval(sample, 1);
	const start = performance.now();
	let result: T;
	try {
		result = await work(sample);
		sample();
	} finally {
		clearInterval(timer);
	}
	const ms = performance.now() - start;
	return { ms, peak: peak - baseline, result };
}

const mb = (bytes: number) => `${(bytes / 1024 / 1024).toFixed(1)} MB`;

async function writePack(folder: string): Promise<string> {
	const sources = new Map<string, Uint8Array>();
	const images = Array.from({ length: imageCount }, (_, i) => {
		const reference = `asset/picture-${i}.png`;
		sources.set(reference, randomFillSync(new Uint8Array(imageSize)));
		return { id: `image-${i.toString(16).padStart(8, '0')}`, name: `Picture ${i}`, url: reference };
	});
	const { blob } = await exportAssetPack(
		{ meta: { name: 'Pictures' }, assets: { images } },
		{ readFile: async (reference) => sources.get(reference) ?? null }
	);
	const path = join(folder, 'pictures.qmpack');
	await writeFile(path, new Uint8Array(await blob.arrayBuffer()));
	return path;
}

async function bareJsZip(file: Blob, sample: () => void) {
	const zip = await JSZip.loadAsync(new Uint8Array(await file.arrayBuffer()));
	sample();
	const kept: Uint8Array[] = [];
	for (const file of Object.values(zip.files)) if (!file.dir) kept.push(await file.async('uint8array'));
	sample();
	return kept.length;
}

/** Milliseconds the last `packImport` spent reading the pack (the rest went to the import). */
let lastParseMs = 0;

async function packImport(file: Blob, sample: () => void) {
	storyStore.set({ ...deepCopy(defaultStory), images: [] } as Story);
	const start = performance.now();
	const pack = await parseAssetPack(file);
	lastParseMs = performance.now() - start;
	sample();
	const entries = listPackEntries(pack.manifest).filter(isVisiblePackEntry);
	const { added, errors } = await addAllPackAssets(entries, pack, 'qm_bench_pack');
	sample();
	if (errors.length > 0 || added !== imageCount) throw new Error(`import failed: ${errors[0]}`);
	return added;
}

type Run = { ms: number; peak: number };
const median = (runs: Run[], key: keyof Run) => runs.map((run) => run[key]).sort((a, b) => a - b)[1];

/**
 * Three rounds taking turns (after one of each, so neither pays for the other's first
 * compilation), with the import writing through `storage`; medians reported.
 */
async function compare(file: Blob, storage: PackImportStorage): Promise<string[]> {
	const restore = setPackImportStorage(storage);
	try {
		await bareJsZip(file, () => {});
		await packImport(file, () => {});
		const bareRuns: Run[] = [];
		const ourRuns: Run[] = [];
		const parseTimes: number[] = [];
		for (let round = 0; round < 3; round++) {
			bareRuns.push(await measure((sample) => bareJsZip(file, sample)));
			ourRuns.push(await measure((sample) => packImport(file, sample)));
			parseTimes.push(lastParseMs);
		}
		const bare = { ms: median(bareRuns, 'ms'), peak: median(bareRuns, 'peak') };
		const ours = { ms: median(ourRuns, 'ms'), peak: median(ourRuns, 'peak') };
		const parse = parseTimes.sort((a, b) => a - b)[1];
		return [
			`    JSZip loadAsync + every entry read   ${bare.ms.toFixed(0).padStart(5)} ms, peak ${mb(bare.peak)} above baseline`,
			`    parseAssetPack + addAllPackAssets    ${ours.ms.toFixed(0).padStart(5)} ms, peak ${mb(ours.peak)} above baseline (reading ${parse.toFixed(0)} ms)`,
			`    ours / JSZip                         time ${(ours.ms / bare.ms).toFixed(2)}x, peak memory ${(ours.peak / bare.peak).toFixed(2)}x`
		];
	} finally {
		restore();
	}
}

it('asset pack import and bomb refusal', async () => {
	const folder = await mkdtemp(join(tmpdir(), 'qm-pack-bench-'));
	const projectFolder = join(folder, 'assets');
	await mkdir(projectFolder);
	const lines: string[] = [];
	try {
		// The pack as the editor gets it: a file already in memory (a dropped or handed-over file).
		const file = new Blob([await readFile(await writePack(folder))]);
		lines.push(
			`asset pack import: ${imageCount} images of ${imageSize / 1024} KiB, stored pack of ${mb(file.size)} (medians of 3)`
		);
		lines.push('  files written into a project folder on disk:');
		lines.push(
			...(await compare(file, {
				listAssets: () => readdir(projectFolder),
				writeAsset: (_project, name, data) => writeFile(join(projectFolder, name), data as Uint8Array)
			}))
		);
		// The same with an assets folder in memory: what the import itself costs, without the disk.
		const memoryFolder = new Map<string, unknown>();
		lines.push('  files kept in memory (no disk):');
		lines.push(
			...(await compare(file, {
				listAssets: async () => [...memoryFolder.keys()],
				writeAsset: async (_project, name, data) => void memoryFolder.set(name, data)
			}))
		);
		memoryFolder.clear();

		// The bomb: ten entries of 1e9 zero bytes each, really deflated (about 1 MB each), sizes declared.
		const gigabyte = zerosDeflated(1e9);
		const bombPath = join(folder, 'bomb.qmpack');
		await writeFile(
			bombPath,
			handZip([
				{ name: 'pack.json', data: manifestText() },
				...Array.from({ length: 10 }, (_, i) => ({
					name: `images/zeros-${i}.png`,
					deflated: gigabyte,
					declaredUncompressed: 1e9
				}))
			])
		);
		const bomb = new Blob([await readFile(bombPath)]);
		const times: number[] = [];
		let refusal = '';
		const before = settled();
		let peak = 0;
		for (let run = 0; run < 20; run++) {
			const { ms, peak: runPeak } = await measure(async () => {
				try {
					await parseAssetPack(bomb);
				} catch (error) {
					refusal = (error as Error).message;
				}
			});
			times.push(ms);
			peak = Math.max(peak, runPeak);
		}
		const after = settled();
		times.sort((a, b) => a - b);
		lines.push(
			`deflate bomb: ${mb(bomb.size)} file declaring 10 x 1e9 bytes`,
			`  refused in ${times[10].toFixed(1)} ms (median of 20; slowest ${times[19].toFixed(1)} ms): "${refusal}"`,
			`  peak ${mb(peak)} above baseline while refusing; ${after - before > 0 ? mb(after - before) : 'nothing'} more in use after 20 refusals`
		);
	} finally {
		await rm(folder, { recursive: true, force: true });
	}
	console.log(lines.join('\n'));
});
