/**
 * ZIP archives of stored (uncompressed) entries, read and written in one pass: the exported game
 * is such an archive, and so is the player archive the editor carries. Entries keep their bytes,
 * their CRC-32 and their DOS time stamps; names are UTF-8. An archive this module cannot read
 * directly (compressed entries, encryption, the 64-bit format) is left to the caller's fallback.
 */

export interface StoredEntry {
	name: string;
	data: Uint8Array;
	/** CRC-32 of `data`; computed when not given. */
	crc32?: number;
	/** DOS time and date fields; the time of writing when not given. */
	dosTime?: number;
	dosDate?: number;
}

/** The archive is larger than the plain ZIP format holds (4 GiB, 65,535 entries). */
export class ZipTooLargeError extends Error {
	constructor() {
		super('The game is too large for one ZIP archive.');
		this.name = 'ZipTooLargeError';
	}
}

const crcTable = (() => {
	// Eight tables: eight bytes per step.
	const tables = new Int32Array(256 * 8);
	for (let n = 0; n < 256; n++) {
		let c = n;
		for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
		tables[n] = c;
	}
	for (let n = 0; n < 256; n++) {
		let c = tables[n];
		for (let t = 1; t < 8; t++) {
			c = tables[c & 0xff] ^ (c >>> 8);
			tables[t * 256 + n] = c;
		}
	}
	return tables;
})();

/** The CRC-32 of the bytes (the ZIP and PNG checksum). */
export function crc32(data: Uint8Array): number {
	const t = crcTable;
	let c = -1;
	let i = 0;
	const fast = data.length - (data.length % 8);
	for (; i < fast; i += 8) {
		const a = (data[i] | (data[i + 1] << 8) | (data[i + 2] << 16) | (data[i + 3] << 24)) ^ c;
		c =
			t[1792 + (a & 0xff)] ^
			t[1536 + ((a >>> 8) & 0xff)] ^
			t[1280 + ((a >>> 16) & 0xff)] ^
			t[1024 + (a >>> 24)] ^
			t[768 + data[i + 4]] ^
			t[512 + data[i + 5]] ^
			t[256 + data[i + 6]] ^
			t[data[i + 7]];
	}
	for (; i < data.length; i++) c = t[(c ^ data[i]) & 0xff] ^ (c >>> 8);
	return (c ^ -1) >>> 0;
}

/** DOS time and date fields of a moment, in UTC (as JSZip writes and reads them). */
export function dosDateTime(when: Date): { dosTime: number; dosDate: number } {
	const year = Math.min(Math.max(when.getUTCFullYear(), 1980), 2107);
	return {
		dosTime: (when.getUTCHours() << 11) | (when.getUTCMinutes() << 5) | (when.getUTCSeconds() >> 1),
		dosDate: ((year - 1980) << 9) | ((when.getUTCMonth() + 1) << 5) | when.getUTCDate()
	};
}

const utf8 = new TextEncoder();
const isAscii = (text: string) => !/[^\x20-\x7e]/.test(text);

/** Made by: Unix, format version 2.0 (so that the file modes below are read). */
const madeByUnix = (3 << 8) | 20;
const neededToExtract = 10;
/** Flag: the name is UTF-8. */
const utf8NameFlag = 0x800;
/** A regular file, rw-r--r--. */
const fileAttributes = (0o100644 << 16) >>> 0;

/** Writes the entries, in order, as one archive of stored entries. */
export function writeStoredZip(entries: StoredEntry[], when: Date = new Date()): Blob {
	if (entries.length > 0xffff) throw new ZipTooLargeError();
	const now = dosDateTime(when);
	const parts: Uint8Array[] = [];
	const central: Uint8Array[] = [];
	let offset = 0;
	for (const entry of entries) {
		const name = utf8.encode(entry.name);
		const size = entry.data.length;
		const crc = entry.crc32 ?? crc32(entry.data);
		const flags = isAscii(entry.name) ? 0 : utf8NameFlag;
		const time = entry.dosTime ?? now.dosTime;
		const date = entry.dosDate ?? now.dosDate;
		if (size > 0xffffffff || offset + 30 + name.length + size > 0xffffffff) throw new ZipTooLargeError();

		const local = new Uint8Array(30 + name.length);
		const l = new DataView(local.buffer);
		l.setUint32(0, 0x04034b50, true);
		l.setUint16(4, neededToExtract, true);
		l.setUint16(6, flags, true);
		l.setUint16(8, 0, true); // stored
		l.setUint16(10, time, true);
		l.setUint16(12, date, true);
		l.setUint32(14, crc, true);
		l.setUint32(18, size, true);
		l.setUint32(22, size, true);
		l.setUint16(26, name.length, true);
		l.setUint16(28, 0, true);
		local.set(name, 30);
		parts.push(local, entry.data);

		const header = new Uint8Array(46 + name.length);
		const h = new DataView(header.buffer);
		h.setUint32(0, 0x02014b50, true);
		h.setUint16(4, madeByUnix, true);
		h.setUint16(6, neededToExtract, true);
		h.setUint16(8, flags, true);
		h.setUint16(10, 0, true);
		h.setUint16(12, time, true);
		h.setUint16(14, date, true);
		h.setUint32(16, crc, true);
		h.setUint32(20, size, true);
		h.setUint32(24, size, true);
		h.setUint16(28, name.length, true);
		h.setUint32(38, fileAttributes, true);
		h.setUint32(42, offset, true);
		header.set(name, 46);
		central.push(header);
		offset += local.length + size;
	}
	const centralSize = central.reduce((sum, header) => sum + header.length, 0);
	if (offset + centralSize > 0xffffffff) throw new ZipTooLargeError();
	const end = new Uint8Array(22);
	const e = new DataView(end.buffer);
	e.setUint32(0, 0x06054b50, true);
	e.setUint16(8, entries.length, true);
	e.setUint16(10, entries.length, true);
	e.setUint32(12, centralSize, true);
	e.setUint32(16, offset, true);
	return new Blob([...parts, ...central, end] as BlobPart[], { type: 'application/zip' });
}

/**
 * The file entries of an archive whose entries are all stored (folders are left out), each a
 * view of `bytes` with its CRC-32 and time stamp as recorded. Null when the archive is not one
 * this reader takes (a compressed or encrypted entry, the 64-bit format, or anything that does not
 * add up).
 */
export function readStoredZip(bytes: Uint8Array): StoredEntry[] | null {
	const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
	const u16 = (at: number) => view.getUint16(at, true);
	const u32 = (at: number) => view.getUint32(at, true);
	let end = -1;
	for (let at = bytes.length - 22; at >= 0 && at >= bytes.length - 22 - 0xffff; at--) {
		if (u32(at) === 0x06054b50) {
			end = at;
			break;
		}
	}
	if (end < 0) return null;
	const count = u16(end + 10);
	const centralSize = u32(end + 12);
	let at = u32(end + 16);
	if (count === 0xffff || at === 0xffffffff || at + centralSize > end) return null;
	const names = new TextDecoder('utf-8', { fatal: true });
	const entries: StoredEntry[] = [];
	try {
		for (let i = 0; i < count; i++) {
			if (at + 46 > end || u32(at) !== 0x02014b50) return null;
			const flags = u16(at + 8);
			const method = u16(at + 10);
			const size = u32(at + 20);
			const nameLength = u16(at + 28);
			const local = u32(at + 42);
			if (flags & 1 || method !== 0 || size !== u32(at + 24)) return null;
			const name = names.decode(bytes.subarray(at + 46, at + 46 + nameLength));
			if (local + 30 > bytes.length || u32(local) !== 0x04034b50) return null;
			const start = local + 30 + u16(local + 26) + u16(local + 28);
			if (start + size > bytes.length) return null;
			if (!name.endsWith('/'))
				entries.push({
					name,
					data: bytes.subarray(start, start + size),
					crc32: u32(at + 16),
					dosTime: u16(at + 12),
					dosDate: u16(at + 14)
				});
			at += 46 + nameLength + u16(at + 30) + u16(at + 32);
		}
	} catch {
		return null; // a name that is not UTF-8, or a read past the end
	}
	return entries;
}
