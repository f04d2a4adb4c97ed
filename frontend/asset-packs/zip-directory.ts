/**
 * A ZIP archive read by its central directory, from the end of a blob: how many entries it has,
 * the sizes each declares, which are folders and which are links, without reading or inflating any
 * entry. The directory is found the way common readers find it (the last end record, ZIP64
 * records, bytes prepended to the archive). The directory decides what the archive holds; JSZip,
 * which inflates the entries, goes by the name in each entry's own header, so `entryNamesAgree`
 * tells whether the two name an entry alike.
 */

export interface ZipDirectoryEntry {
	name: string;
	/** 0 stored, 8 deflated. */
	method: number;
	compressedSize: number;
	uncompressedSize: number;
	isDirectory: boolean;
	isSymlink: boolean;
	/** The name as the directory stores it. */
	nameBytes: Uint8Array;
	/** General purpose flags; bit 0 marks an encrypted entry. */
	flags: number;
	/**
	 * The name of a unicode-path extra field, which readers take in place of the stored name when
	 * the entry is not flagged as UTF-8; null without one.
	 */
	unicodePath: Uint8Array | null;
	/** Where the entry's own header starts in the blob. */
	localOffset: number;
}

export interface ZipDirectory {
	entries: ZipDirectoryEntry[];
	/** The sum of every entry's declared uncompressed size. */
	totalUncompressed: number;
}

const endOfCentralDirectory = 0x06054b50;
const zip64Locator = 0x07064b50;
const zip64EndOfCentralDirectory = 0x06064b50;
const centralFileHeader = 0x02014b50;

const endRecordSize = 22;
const locatorSize = 20;
const maxCommentLength = 0xffff;
const max16 = 0xffff;
const max32 = 0xffffffff;

const madeByUnix = 3;
const fileTypeMask = 0o170000;
const symlinkType = 0o120000;
const dosDirectoryFlag = 0x10;

/** A ZIP whose structure cannot be read; its message says why. */
export class ZipStructureError extends Error {}

export class TooManyEntriesError extends ZipStructureError {
	constructor(readonly count: number) {
		super(`the archive holds ${count} entries`);
	}
}

async function readRange(blob: Blob, start: number, end: number): Promise<DataView> {
	if (start < 0 || end > blob.size || start > end) throw new ZipStructureError('the archive is truncated');
	return new DataView(await blob.slice(start, end).arrayBuffer());
}

/** An unsigned 64-bit little-endian number; values past 2^53 read as Infinity. */
function uint64(view: DataView, offset: number): number {
	const low = view.getUint32(offset, true);
	const high = view.getUint32(offset + 4, true);
	return high >= 0x200000 ? Infinity : high * 2 ** 32 + low;
}

interface EndRecord {
	/** Where the end record (or the ZIP64 end record) starts: the central directory ends there. */
	directoryEnd: number;
	directorySize: number;
	directoryStart: number;
	/** Where the directory says it starts; it starts at `directoryStart` (bytes may precede the archive). */
	directoryOffset: number;
	declaredEntries: number;
}

async function findEndRecord(blob: Blob): Promise<EndRecord> {
	const tailStart = Math.max(0, blob.size - endRecordSize - maxCommentLength);
	const tail = await readRange(blob, tailStart, blob.size);
	let at = -1;
	for (let i = tail.byteLength - endRecordSize; i >= 0; i--) {
		if (tail.getUint32(i, true) === endOfCentralDirectory) {
			at = i;
			break;
		}
	}
	if (at < 0) throw new ZipStructureError('the file is not a ZIP archive');
	const endOffset = tailStart + at;
	const entriesOnDisk = tail.getUint16(at + 8, true);
	let declaredEntries = tail.getUint16(at + 10, true);
	let directorySize = tail.getUint32(at + 12, true);
	let directoryOffset = tail.getUint32(at + 16, true);
	const disk = tail.getUint16(at + 4, true);
	const directoryDisk = tail.getUint16(at + 6, true);
	const zip64 =
		[disk, directoryDisk, entriesOnDisk, declaredEntries].includes(max16) ||
		directorySize === max32 ||
		directoryOffset === max32;
	if (!zip64) {
		const extra = endOffset - (directoryOffset + directorySize);
		if (extra < 0) throw new ZipStructureError('the archive is truncated');
		return {
			directoryEnd: endOffset,
			directorySize,
			directoryStart: directoryOffset + extra,
			directoryOffset,
			declaredEntries
		};
	}
	// ZIP64: the locator sits right before the end record and points at the ZIP64 end record.
	// Some readers take the last locator signature of the file: one after ours would make them
	// read another directory than ours, so that is refused.
	if (endOffset < locatorSize) throw new ZipStructureError('the ZIP64 locator is missing');
	for (let i = Math.max(0, endOffset - locatorSize + 1 - tailStart); i + 4 <= tail.byteLength; i++)
		if (tail.getUint32(i, true) === zip64Locator)
			throw new ZipStructureError('the ZIP64 locator is ambiguous');
	const locator = await readRange(blob, endOffset - locatorSize, endOffset);
	if (locator.getUint32(0, true) !== zip64Locator)
		throw new ZipStructureError('the ZIP64 locator is missing');
	if (locator.getUint32(16, true) > 1) throw new ZipStructureError('multi-volume archives are not supported');
	const recordOffset = uint64(locator, 8);
	if (!Number.isFinite(recordOffset) || recordOffset + 56 > endOffset)
		throw new ZipStructureError('the ZIP64 end record is missing');
	const record = await readRange(blob, recordOffset, recordOffset + 56);
	if (record.getUint32(0, true) !== zip64EndOfCentralDirectory)
		throw new ZipStructureError('the ZIP64 end record is missing');
	const recordSize = uint64(record, 4);
	declaredEntries = uint64(record, 32);
	directorySize = uint64(record, 40);
	directoryOffset = uint64(record, 48);
	const extra = endOffset - (directoryOffset + directorySize + locatorSize + 12 + recordSize);
	if (!Number.isFinite(extra) || extra < 0) throw new ZipStructureError('the archive is truncated');
	return {
		directoryEnd: recordOffset,
		directorySize,
		directoryStart: directoryOffset + extra,
		directoryOffset,
		declaredEntries
	};
}

const zip64Field = 0x0001;
const unicodePathField = 0x7075;
const utf8Flag = 0x800;

/**
 * Where the last extra field of this id starts, and its size; fields are read while more than four
 * bytes are left.
 */
function findExtra(view: DataView, start: number, length: number, field: number): [number, number] | null {
	let found: [number, number] | null = null;
	for (let at = start; at + 4 < start + length;) {
		const id = view.getUint16(at, true);
		const size = view.getUint16(at + 2, true);
		if (id === field) found = [at + 4, size];
		at += 4 + size;
	}
	return found;
}

/** The name in a unicode-path extra field (a version byte, the CRC of the stored name, the name). */
function unicodePathOf(view: DataView, start: number, length: number): Uint8Array | null {
	const found = findExtra(view, start, length, unicodePathField);
	if (!found) return null;
	const [at, size] = found;
	const end = Math.min(at + size, view.byteLength);
	return new Uint8Array(view.buffer, view.byteOffset + Math.min(at + 5, end), Math.max(0, end - at - 5));
}

/** The sizes (and offset) in a ZIP64 extra field, for each 32-bit value that is set to its maximum. */
function applyZip64Extra(
	view: DataView,
	start: number,
	length: number,
	sizes: { compressed: number; uncompressed: number; offset: number }
): void {
	// The last ZIP64 field counts.
	const found = findExtra(view, start, length, zip64Field);
	if (!found) return;
	let [at, size] = found;
	const take = (): number => {
		if (size < 8 || at + 8 > view.byteLength) throw new ZipStructureError('a ZIP64 field is truncated');
		const value = uint64(view, at);
		at += 8;
		size -= 8;
		return value;
	};
	if (sizes.uncompressed === max32) sizes.uncompressed = take();
	if (sizes.compressed === max32) sizes.compressed = take();
	if (sizes.offset === max32) sizes.offset = take();
}

/**
 * Reads the central directory. Refuses (with `ZipStructureError`) a blob that is not a ZIP, a
 * truncated or multi-volume one, and one with more entries than `maxEntries`.
 */
export async function readZipDirectory(blob: Blob, maxEntries: number): Promise<ZipDirectory> {
	const end = await findEndRecord(blob);
	if (end.declaredEntries > maxEntries) throw new TooManyEntriesError(end.declaredEntries);
	const view = await readRange(blob, end.directoryStart, end.directoryEnd);
	// Bytes before the archive (a self-extracting stub) shift every offset the directory gives.
	const shift = end.directoryStart - end.directoryOffset;
	const decoder = new TextDecoder();
	const entries: ZipDirectoryEntry[] = [];
	let totalUncompressed = 0;
	let at = 0;
	while (at + 4 <= view.byteLength && view.getUint32(at, true) === centralFileHeader) {
		if (at + 46 > view.byteLength) throw new ZipStructureError('the central directory is truncated');
		if (entries.length === maxEntries) throw new TooManyEntriesError(entries.length + 1);
		const madeBy = view.getUint16(at + 4, true) >> 8;
		const flags = view.getUint16(at + 8, true);
		const method = view.getUint16(at + 10, true);
		const sizes = {
			compressed: view.getUint32(at + 20, true),
			uncompressed: view.getUint32(at + 24, true),
			offset: view.getUint32(at + 42, true)
		};
		const nameLength = view.getUint16(at + 28, true);
		const extraLength = view.getUint16(at + 30, true);
		const commentLength = view.getUint16(at + 32, true);
		const external = view.getUint32(at + 38, true);
		const nameStart = at + 46;
		const next = nameStart + nameLength + extraLength + commentLength;
		if (next > view.byteLength) throw new ZipStructureError('the central directory is truncated');
		const nameBytes = new Uint8Array(view.buffer, view.byteOffset + nameStart, nameLength);
		const name = decoder.decode(nameBytes);
		applyZip64Extra(view, nameStart + nameLength, extraLength, sizes);
		entries.push({
			name,
			method,
			compressedSize: sizes.compressed,
			uncompressedSize: sizes.uncompressed,
			isDirectory: (external & dosDirectoryFlag) !== 0 || name.endsWith('/'),
			isSymlink: madeBy === madeByUnix && ((external >>> 16) & fileTypeMask) === symlinkType,
			nameBytes,
			flags,
			unicodePath: flags & utf8Flag ? null : unicodePathOf(view, nameStart + nameLength, extraLength),
			localOffset: sizes.offset + shift
		});
		totalUncompressed += sizes.uncompressed;
		at = next;
	}
	return { entries, totalUncompressed };
}

const localFileHeader = 0x04034b50;
const localHeaderSize = 30;

function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
	if (a.length !== b.length) return false;
	for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
	return true;
}

/**
 * The name an entry's own header carries, read from the archive's bytes where the directory says
 * the entry starts (30 bytes and the name); null where no entry header starts there.
 */
export function localHeaderName(archive: Uint8Array, entry: ZipDirectoryEntry): Uint8Array | null {
	const at = entry.localOffset;
	if (!(at >= 0 && at + localHeaderSize <= archive.length)) return null;
	const header = new DataView(archive.buffer, archive.byteOffset + at, localHeaderSize);
	if (header.getUint32(0, true) !== localFileHeader) return null;
	const end = at + localHeaderSize + header.getUint16(26, true);
	return end <= archive.length ? archive.subarray(at + localHeaderSize, end) : null;
}

/**
 * Whether the entry's own header and its unicode-path field (when one is read) name the entry as
 * the directory does.
 */
export function entryNamesAgree(archive: Uint8Array, entry: ZipDirectoryEntry): boolean {
	const local = localHeaderName(archive, entry);
	if (local === null || !sameBytes(local, entry.nameBytes)) return false;
	return entry.unicodePath === null || sameBytes(entry.unicodePath, entry.nameBytes);
}
