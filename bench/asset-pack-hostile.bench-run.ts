/**
 * Asset packs built to hurt, in Node: how long the reader takes to read or refuse each, and the
 * peak memory above the baseline (heap plus array buffers, sampled every millisecond). A pack of
 * 50,000 tiny entries (all named by records, then only one), 600,000 records in pack.json, a 50 MB
 * description, and 10,000 unreferenced 100 KiB entries beside one image.
 */
import { setFlagsFromString } from 'node:v8';
import { runInNewContext } from 'node:vm';
import { deflateSync } from 'node:zlib';
import JSZip from 'jszip';
import { it } from 'vitest';
import { parseAssetPack } from '$asset-packs/pack-reader';
import { handZip, manifestText, type HandEntry } from '$asset-packs/testing/hand-zip';

setFlagsFromString('--expose-gc');
const gc = runInNewContext('gc') as () => void;

const used = () => {
	const memory = process.memoryUsage();
	return memory.heapUsed + memory.external + memory.arrayBuffers;
};

async function measure(work: () => Promise<string>) {
	gc();
	gc();
	const baseline = used();
	let peak = baseline;
	const timer = setInterval(() => (peak = Math.max(peak, used())), 1);
	const start = performance.now();
	let outcome: string;
	try {
		outcome = await work();
	} catch (error) {
		outcome = `refused: "${(error as Error).message}"`;
	} finally {
		clearInterval(timer);
	}
	peak = Math.max(peak, used());
	return { ms: performance.now() - start, peak: peak - baseline, outcome };
}

const mb = (bytes: number) => `${(bytes / 1024 / 1024).toFixed(1)} MB`;

async function run(label: string, bytes: Uint8Array, lines: string[]) {
	const file = new File([bytes as Uint8Array<ArrayBuffer>], 'bench.qmpack');
	const runs = [];
	for (let round = 0; round < 3; round++)
		runs.push(
			await measure(async () => {
				const pack = await parseAssetPack(file);
				const warning = pack.warnings.length > 0 ? `; "${pack.warnings[0]}"` : '';
				return `read, ${pack.files.size} files${warning}`;
			})
		);
	runs.sort((a, b) => a.ms - b.ms);
	const { ms, peak, outcome } = runs[1];
	lines.push(`  ${label} (${mb(bytes.length)} file): ${ms.toFixed(0)} ms, peak ${mb(peak)}; ${outcome}`);
}

function pngChunk(type: string, data: Buffer): Buffer {
	const out = Buffer.alloc(12 + data.length);
	out.writeUInt32BE(data.length, 0);
	out.write(type, 4, 'ascii');
	data.copy(out, 8);
	// The reader looks at the header only: the checksum is left 0.
	return out;
}

const image = (i: number) => ({ id: `image-${i}`, name: `Tile ${i}`, url: `images/${i}.png` });

it('hostile asset packs', async () => {
	const lines = [
		`hostile asset packs (median of 3; load average ${(await import('node:os')).loadavg()[0].toFixed(1)})`
	];

	const tiny = Array.from(
		{ length: 49_999 },
		(_, i) => ({ name: `images/${i}.png`, data: 'x' }) as HandEntry
	);
	await run(
		'50,000 entries, every file named by a record',
		handZip([{ name: 'pack.json', data: manifestText({ images: tiny.map((_, i) => image(i)) }) }, ...tiny]),
		lines
	);
	await run(
		'50,000 entries, one named by a record',
		handZip([{ name: 'pack.json', data: manifestText({ images: [image(0)] }) }, ...tiny]),
		lines
	);

	const zip = new File(
		[handZip([{ name: 'pack.json', data: manifestText() }, ...tiny]) as Uint8Array<ArrayBuffer>],
		'x'
	);
	const bare = await measure(async () => {
		const loaded = await JSZip.loadAsync(await zip.arrayBuffer());
		return `${Object.keys(loaded.files).length} entries`;
	});
	lines.push(
		`  the same 50,000 entries, bare JSZip loadAsync (once): ${bare.ms.toFixed(0)} ms, peak ${mb(bare.peak)}`
	);
	const bareRead = await measure(async () => {
		const loaded = await JSZip.loadAsync(await zip.arrayBuffer());
		let bytes = 0;
		for (const file of Object.values(loaded.files)) bytes += (await file.async('uint8array')).length;
		return `${bytes} bytes`;
	});
	lines.push(
		`  the same, bare JSZip loadAsync and every entry read (once): ${bareRead.ms.toFixed(0)} ms, peak ${mb(bareRead.peak)}`
	);

	await run(
		'60,000 records in pack.json',
		handZip([
			{
				name: 'pack.json',
				data: manifestText({ images: Array.from({ length: 60_000 }, (_, i) => ({ id: `i${i}` })) })
			}
		]),
		lines
	);

	await run(
		'1,000,000 tiny records in a 15 MB pack.json, deflated (just under its size limit)',
		handZip([
			{
				name: 'pack.json',
				data: manifestText({ images: Array.from({ length: 1_000_000 }, (_, i) => ({ id: `${i}` })) }),
				deflate: true
			}
		]),
		lines
	);

	const records = Array.from({ length: 600_000 }, (_, i) => image(i));
	await run(
		'600,000 records in pack.json',
		handZip([{ name: 'pack.json', data: manifestText({ images: records }) }]),
		lines
	);
	await run(
		'600,000 records in pack.json, deflated',
		handZip([{ name: 'pack.json', data: manifestText({ images: records }), deflate: true }]),
		lines
	);
	await run(
		'a 50 MB description, deflated',
		handZip([
			{ name: 'pack.json', data: manifestText({}, { description: 'x'.repeat(50e6) }), deflate: true }
		]),
		lines
	);

	const filler = new Uint8Array(100 * 1024).map((_, i) => (i * 31) % 7);
	await run(
		'10,000 unreferenced entries of 100 KiB beside one image',
		handZip([
			{ name: 'pack.json', data: manifestText({ images: [image(0)] }) },
			{ name: 'images/0.png', data: 'x' },
			...Array.from({ length: 10_000 }, (_, i) => ({ name: `extras/${i}.bin`, data: filler, deflate: true }))
		]),
		lines
	);
	// A real 40000 x 40000 PNG (one bit a pixel, all black): a few hundred KiB, 6.4 GB as RGBA.
	const row = 1 + 40000 / 8;
	const png = Buffer.concat([
		Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
		pngChunk('IHDR', Buffer.from([0, 0, 0x9c, 0x40, 0, 0, 0x9c, 0x40, 1, 0, 0, 0, 0])),
		pngChunk('IDAT', deflateSync(Buffer.alloc(row * 40000))),
		pngChunk('IEND', Buffer.alloc(0))
	]);
	await run(
		`a real 40000 x 40000 PNG of ${(png.length / 1024).toFixed(0)} KiB as an image`,
		handZip([
			{ name: 'pack.json', data: manifestText({ images: [image(0)] }) },
			{ name: 'images/0.png', data: new Uint8Array(png) }
		]),
		lines
	);
	console.log(lines.join('\n'));
});
