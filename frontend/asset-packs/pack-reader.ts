/**
 * Reading a `.qmpack` into memory. The archive's central directory decides what it holds: before
 * anything is inflated the directory is checked (sizes, entry count, links) and so is every entry
 * name (control characters, over-long names, drives, "..", names that come out the same). Then
 * the manifest is found and bounded, the archive is handed to JSZip, which inflates the manifest
 * (validated, its records counted) and only the files its records name. JSZip goes by the name in
 * each entry's own header: an entry whose header names another file than the directory does is
 * refused when it would be read, and no entry may unpack past what the directory declared.
 */
import JSZip from 'jszip';
import { listPackEntries } from './pack-entries';
import {
	assetPackExtension,
	packCollectionKeys,
	packManifestFileName,
	type ParsedAssetPack
} from './pack-format';
import { formatByteSize, packReadLimits, type PackReadLimits } from './pack-limits';
import { validatePackManifest } from './pack-manifest';
import {
	displayEntryName,
	maxPackEntryNameBytes,
	normalizePackPath,
	packEntryNameProblem
} from './pack-paths';
import { refuseLargePictures } from './pack-pictures';
import {
	entryNamesAgree,
	localHeaderName,
	readZipDirectory,
	TooManyEntriesError,
	ZipStructureError,
	type ZipDirectory,
	type ZipDirectoryEntry
} from './zip-directory';

export const packReadMessages = {
	wrongExtension: 'Import failed: select a .qmpack file.',
	noManifest: 'Import failed: .qmpack does not contain pack.json.',
	notAZip: (reason: string) => `Import failed: ${reason}.`,
	tooManyEntries: (count: number, limit: number) =>
		`Import failed: .qmpack holds ${count} entries, more than the ${limit} allowed.`,
	tooLarge: (declared: number, limit: number) =>
		`Import failed: .qmpack would unpack to ${formatByteSize(declared)}, more than the ${formatByteSize(limit)} allowed.`,
	ratio: (name: string, limit: number) =>
		`Import failed: .qmpack entry "${displayEntryName(name)}" is compressed more than ${limit}:1 and was not unpacked.`,
	overflow: (name: string) =>
		`Import failed: .qmpack entry "${displayEntryName(name)}" unpacks to more than the archive declares.`,
	unsafeName: (name: string) =>
		`Import failed: .qmpack holds an entry with an unsafe name: "${displayEntryName(name)}".`,
	longName: (name: string) =>
		`Import failed: .qmpack holds an entry whose name has a part longer than ${maxPackEntryNameBytes} bytes: "${displayEntryName(name)}".`,
	duplicate: (name: string) => `Import failed: .qmpack holds two entries named "${displayEntryName(name)}".`,
	duplicateUnnamed: 'Import failed: .qmpack holds two entries with the same name.',
	symlink: (name: string) => `Import failed: .qmpack holds a link: "${displayEntryName(name)}".`,
	namesDiffer: (name: string) =>
		`Import failed: .qmpack entry "${displayEntryName(name)}" carries another name in its own header.`,
	encrypted: (name: string) => `Import failed: .qmpack entry "${displayEntryName(name)}" is encrypted.`,
	method: (name: string) =>
		`Import failed: .qmpack entry "${displayEntryName(name)}" is compressed in a way that cannot be read.`,
	damaged: (name: string) => `Import failed: .qmpack entry "${displayEntryName(name)}" is damaged.`,
	manifestTooLarge: (size: number, limit: number) =>
		`Import failed: pack.json is ${formatByteSize(size)}, more than the ${formatByteSize(limit)} allowed.`,
	tooManyRecords: (count: number, limit: number) =>
		`Import failed: pack.json holds ${count} records, more than the ${limit} allowed.`
} as const;

/** Fails with "Import failed: select a .qmpack file." for a named file of another kind; a plain blob passes. */
export function assertAssetPackFile(file: Blob): void {
	const name = (file as Partial<File>).name;
	if (typeof name === 'string' && name !== '' && !name.toLowerCase().endsWith(assetPackExtension))
		throw new Error(packReadMessages.wrongExtension);
}

/** The directory's entries against the limits: links, names, total size, then each entry's ratio. */
function checkDirectory(directory: ZipDirectory, limits: PackReadLimits): void {
	const link = directory.entries.find((entry) => entry.isSymlink);
	if (link) throw new Error(packReadMessages.symlink(link.name));
	for (const entry of directory.entries) {
		if (entry.isDirectory) continue;
		const problem = packEntryNameProblem(entry.name);
		if (problem === 'too long') throw new Error(packReadMessages.longName(entry.name));
		if (problem !== null) throw new Error(packReadMessages.unsafeName(entry.name));
	}
	if (directory.totalUncompressed > limits.maxUncompressedBytes)
		throw new Error(packReadMessages.tooLarge(directory.totalUncompressed, limits.maxUncompressedBytes));
	for (const entry of directory.entries) {
		if (entry.uncompressedSize <= limits.ratioExemptBytes) continue;
		if (entry.uncompressedSize > entry.compressedSize * limits.maxCompressionRatio)
			throw new Error(packReadMessages.ratio(entry.name, limits.maxCompressionRatio));
	}
}

async function readDirectory(blob: Blob, limits: PackReadLimits): Promise<ZipDirectory> {
	try {
		return await readZipDirectory(blob, limits.maxEntries);
	} catch (error) {
		if (error instanceof TooManyEntriesError)
			throw new Error(packReadMessages.tooManyEntries(error.count, limits.maxEntries), { cause: error });
		if (error instanceof ZipStructureError)
			throw new Error(packReadMessages.notAZip(error.message), { cause: error });
		throw error;
	}
}

/** A name as far as telling two entries apart goes: normalised, without "." and empty segments. */
function comparableName(name: string): string {
	return normalizePackPath(name)
		.split('/')
		.filter((segment) => segment !== '' && segment !== '.')
		.join('/');
}

/** The first name that two entries share once normalised, or null. */
function sharedName(names: Iterable<string>): string | null {
	const seen = new Set<string>();
	for (const name of names) {
		const path = comparableName(name);
		if (seen.has(path)) return name;
		seen.add(path);
	}
	return null;
}

/** Bytes an archive may still unpack to. */
interface InflateBudget {
	remaining: number;
}

const encryptedFlag = 0x1;
const stored = 0;
const deflated = 8;

/** Whether two directory records point at the same data in the same way (one entry, two names). */
function sameData(a: ZipDirectoryEntry, b: ZipDirectoryEntry): boolean {
	return (
		a.localOffset === b.localOffset &&
		a.method === b.method &&
		a.flags === b.flags &&
		a.compressedSize === b.compressedSize &&
		a.uncompressedSize === b.uncompressedSize
	);
}

/**
 * The archive as JSZip read it, with what tells whether JSZip's file of a directory name is that
 * entry's.
 */
interface PackArchive {
	/** JSZip's files by the name their own header carries. */
	files: Map<string, JSZip.JSZipObject>;
	/** Entries whose own header names another file than the directory does. */
	renamed: Set<ZipDirectoryEntry>;
	/**
	 * Those entries by the name in their header: JSZip files each under that name, over any entry
	 * the directory calls so.
	 */
	claims: Map<string, ZipDirectoryEntry[]>;
}

/** The reason in an error JSZip throws, without a closing full stop. */
function reasonOf(error: unknown): string {
	return (error instanceof Error ? error.message : String(error)).replace(/[.\s]+$/, '');
}

/**
 * Hands the archive to JSZip once the entries' own headers are compared with the directory. An
 * encrypted entry or one of another method than stored or deflated is refused here (JSZip would
 * refuse the whole archive for it), as is one whose unicode-path field names another file.
 */
async function openArchive(bytes: Uint8Array, directory: ZipDirectory): Promise<PackArchive> {
	const renamed = new Set<ZipDirectoryEntry>();
	const claims = new Map<string, ZipDirectoryEntry[]>();
	const decoder = new TextDecoder();
	for (const entry of directory.entries) {
		if (entry.flags & encryptedFlag) throw new Error(packReadMessages.encrypted(entry.name));
		if (entry.method !== stored && entry.method !== deflated)
			throw new Error(packReadMessages.method(entry.name));
		if (entryNamesAgree(bytes, entry)) continue;
		const local = localHeaderName(bytes, entry);
		if (local === null || entry.unicodePath !== null)
			throw new Error(packReadMessages.namesDiffer(entry.name));
		renamed.add(entry);
		const name = decoder.decode(local);
		const claimed = claims.get(name);
		if (claimed) claimed.push(entry);
		else claims.set(name, [entry]);
	}
	let zip: JSZip;
	try {
		zip = await JSZip.loadAsync(bytes);
	} catch (error) {
		throw new Error(packReadMessages.notAZip(reasonOf(error)), { cause: error });
	}
	const files = new Map<string, JSZip.JSZipObject>();
	for (const file of Object.values(zip.files))
		if (!file.dir) files.set(file.unsafeOriginalName ?? file.name, file);
	return { files, renamed, claims };
}

type StreamingObject = JSZip.JSZipObject & {
	internalStream(type: 'uint8array'): JSZip.JSZipStreamHelper<Uint8Array>;
};

/**
 * The chunks of an entry as one array. A stored entry arrives as consecutive views of the archive's
 * own bytes: those are joined into one view without copying.
 */
function joinChunks(chunks: Uint8Array[], size: number): Uint8Array {
	if (chunks.length === 0) return new Uint8Array(0);
	const first = chunks[0];
	let contiguous = true;
	for (let i = 1; i < chunks.length && contiguous; i++) {
		const before = chunks[i - 1];
		contiguous =
			chunks[i].buffer === first.buffer && chunks[i].byteOffset === before.byteOffset + before.length;
	}
	if (contiguous) return new Uint8Array(first.buffer, first.byteOffset, size);
	const joined = new Uint8Array(size);
	let at = 0;
	for (const chunk of chunks) {
		joined.set(chunk, at);
		at += chunk.length;
	}
	return joined;
}

/** Inflates one file with JSZip, stopping (and failing) as soon as it passes `limit` bytes. */
function inflateEntry(file: JSZip.JSZipObject, name: string, limit: number): Promise<Uint8Array> {
	return new Promise((resolve, reject) => {
		const chunks: Uint8Array[] = [];
		let size = 0;
		let settled = false;
		const stream = (file as StreamingObject).internalStream('uint8array');
		const fail = (error: Error) => {
			if (settled) return;
			settled = true;
			stream.pause();
			chunks.length = 0;
			reject(error);
		};
		stream
			.on('data', (chunk) => {
				if (settled) return;
				size += chunk.length;
				if (size > limit) return fail(new Error(packReadMessages.overflow(name)));
				chunks.push(chunk);
			})
			.on('error', (error) => {
				console.warn('[asset-packs] could not inflate', displayEntryName(name), error);
				fail(new Error(packReadMessages.damaged(name), { cause: error }));
			})
			.on('end', () => {
				if (settled) return;
				settled = true;
				resolve(joinChunks(chunks, size));
			})
			.resume();
	});
}

/**
 * One entry's bytes, within the budget and what the directory declares for it. Refused when its
 * own header names another file, or when an entry renamed in its header would make JSZip's file
 * of this name another entry's.
 */
async function readEntry(
	archive: PackArchive,
	entry: ZipDirectoryEntry,
	budget: InflateBudget
): Promise<Uint8Array> {
	const other = archive.renamed.has(entry)
		? entry
		: archive.claims.get(entry.name)?.find((claim) => !sameData(claim, entry));
	if (other) throw new Error(packReadMessages.namesDiffer(other.name));
	const file = archive.files.get(entry.name);
	if (!file) throw new Error(packReadMessages.namesDiffer(entry.name));
	const bytes = await inflateEntry(file, entry.name, Math.min(budget.remaining, entry.uncompressedSize));
	budget.remaining -= bytes.length;
	return bytes;
}

/** The number of records in the seven collections of a validated manifest. */
function recordCount(assets: Record<string, unknown>): number {
	let count = 0;
	for (const key of packCollectionKeys) {
		const records = assets[key];
		if (Array.isArray(records)) count += records.length;
	}
	return count;
}

export interface ParseAssetPackOptions {
	/** Limits for this read in place of `packReadLimits()`. */
	limits?: Partial<PackReadLimits>;
}

/**
 * Reads a pack. Fails with one line saying why, and leaves nothing behind when it fails. The
 * manifest is the first `pack.json` at the root, else the first one in a folder; that folder is
 * stripped from every path (entries outside it keep their full path). Only the files the records
 * name are read into `files`; a picture larger than the game can draw is left out with a warning.
 */
export async function parseAssetPack(
	file: Blob,
	options: ParseAssetPackOptions = {}
): Promise<ParsedAssetPack> {
	assertAssetPackFile(file);
	const limits: PackReadLimits = { ...packReadLimits(), ...options.limits };
	const directory = await readDirectory(file, limits);
	checkDirectory(directory, limits);

	const files = directory.entries.filter((entry) => !entry.isDirectory);
	const shared = sharedName(directory.entries.map((entry) => entry.name));
	if (shared !== null) throw new Error(packReadMessages.duplicate(shared));

	const named = files.map((entry) => ({ entry, path: normalizePackPath(entry.name) }));
	const manifestFile =
		named.find(({ path }) => path === packManifestFileName) ??
		named.find(({ path }) => path.endsWith(`/${packManifestFileName}`));
	if (!manifestFile) throw new Error(packReadMessages.noManifest);
	const prefix = manifestFile.path.slice(0, -packManifestFileName.length);

	// Paths relative to the manifest's folder; two entries that come out the same are refused.
	const placed = new Map<string, ZipDirectoryEntry>();
	for (const { entry, path } of named) {
		if (entry === manifestFile.entry) continue;
		let relative = path;
		if (prefix !== '' && relative.startsWith(prefix))
			relative = normalizePackPath(relative.slice(prefix.length));
		if (relative === '' || relative === packManifestFileName) continue;
		if (placed.has(relative)) throw new Error(packReadMessages.duplicate(relative));
		placed.set(relative, entry);
	}

	const manifestSize = manifestFile.entry.uncompressedSize;
	if (manifestSize > limits.maxManifestBytes)
		throw new Error(packReadMessages.manifestTooLarge(manifestSize, limits.maxManifestBytes));
	const budget: InflateBudget = { remaining: directory.totalUncompressed };
	const archive = await openArchive(new Uint8Array(await file.arrayBuffer()), directory);
	const manifestBytes = await readEntry(archive, manifestFile.entry, budget);
	const manifest = validatePackManifest(JSON.parse(new TextDecoder().decode(manifestBytes)));
	const records = recordCount(manifest.assets as unknown as Record<string, unknown>);
	if (records > limits.maxRecords)
		throw new Error(packReadMessages.tooManyRecords(records, limits.maxRecords));

	const warnings: string[] = [];
	const entries = listPackEntries(manifest, (text) => warnings.push(text));
	const bytes = new Map<string, Uint8Array>();
	for (const entry of entries)
		for (const path of entry.filePaths) {
			if (bytes.has(path)) continue;
			const found = placed.get(path);
			if (found) bytes.set(path, await readEntry(archive, found, budget));
			else warnings.push(`${entry.category} "${entry.id}": the pack lacks its file ${path}.`);
		}
	const refusedFiles = refuseLargePictures(entries, bytes, (text) => warnings.push(text));
	return { manifest, files: bytes, blobUrls: new Map(), warnings, refusedFiles };
}

/** The object URL of a pack file, made once; "" for an empty path or a file the pack lacks. */
export function getPackFileUrl(pack: ParsedAssetPack, path: string): string {
	const key = normalizePackPath(path);
	if (key === '') return '';
	const cached = pack.blobUrls.get(key);
	if (cached !== undefined) return cached;
	const bytes = pack.files.get(key);
	if (!bytes) return '';
	const url = URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>]));
	pack.blobUrls.set(key, url);
	return url;
}

/** Revokes every object URL made for the pack's files. */
export function releaseParsedAssetPack(pack: ParsedAssetPack): void {
	for (const url of pack.blobUrls.values()) URL.revokeObjectURL(url);
	pack.blobUrls.clear();
}
