/**
 * ZIP archives written by Python's `zipfile` module: what a pack made with another tool looks
 * like (deflated entries, its own header layout), for tests that read such packs.
 */
import { execFileSync } from 'node:child_process';

export interface PythonZipEntry {
	name: string;
	data: Uint8Array | string;
	/** Stored instead of deflated. */
	stored?: boolean;
}

const script = `
import base64, io, json, sys, zipfile
entries = json.load(sys.stdin)
out = io.BytesIO()
with zipfile.ZipFile(out, 'w') as archive:
    for entry in entries:
        method = zipfile.ZIP_STORED if entry['stored'] else zipfile.ZIP_DEFLATED
        archive.writestr(entry['name'], base64.b64decode(entry['data']), compress_type=method)
sys.stdout.buffer.write(out.getvalue())
`;

/** The archive's bytes, entries in the given order, deflated unless marked stored. */
export function pythonZip(entries: PythonZipEntry[]): Uint8Array {
	const input = JSON.stringify(
		entries.map((entry) => ({
			name: entry.name,
			stored: entry.stored === true,
			data: Buffer.from(
				typeof entry.data === 'string' ? new TextEncoder().encode(entry.data) : entry.data
			).toString('base64')
		}))
	);
	return new Uint8Array(execFileSync('python3', ['-c', script], { input, maxBuffer: 256 * 1024 * 1024 }));
}

/** A WAV file of `bytes` bytes of silence (16-bit mono at 44.1 kHz). */
export function silentWav(bytes: number): Uint8Array {
	const out = new Uint8Array(44 + bytes);
	const view = new DataView(out.buffer);
	const text = (at: number, value: string) =>
		[...value].forEach((c, i) => view.setUint8(at + i, c.charCodeAt(0)));
	text(0, 'RIFF');
	view.setUint32(4, 36 + bytes, true);
	text(8, 'WAVEfmt ');
	view.setUint32(16, 16, true);
	view.setUint16(20, 1, true);
	view.setUint16(22, 1, true);
	view.setUint32(24, 44100, true);
	view.setUint32(28, 88200, true);
	view.setUint16(32, 2, true);
	view.setUint16(34, 16, true);
	text(36, 'data');
	view.setUint32(40, bytes, true);
	return out;
}

/** A 24-bit BMP of one colour. */
export function flatBmp(width: number, height: number, [r, g, b]: [number, number, number]): Uint8Array {
	const row = Math.ceil((width * 3) / 4) * 4;
	const out = new Uint8Array(54 + row * height);
	const view = new DataView(out.buffer);
	view.setUint8(0, 0x42);
	view.setUint8(1, 0x4d);
	view.setUint32(2, out.length, true);
	view.setUint32(10, 54, true);
	view.setUint32(14, 40, true);
	view.setInt32(18, width, true);
	view.setInt32(22, height, true);
	view.setUint16(26, 1, true);
	view.setUint16(28, 24, true);
	view.setUint32(34, row * height, true);
	for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) out.set([b, g, r], 54 + y * row + x * 3);
	return out;
}
