/**
 * Reading a `.qmpack` into memory. The archive is read by its central directory alone: before
 * anything is inflated the directory is checked (sizes, entry count, links) and so is every entry
 * name (control characters, over-long names, drives, "..", names that come out the same). Then
 * the manifest is found, bounded, validated and its records counted, and only the files its
 * records name are read, each from where the directory says it is: an entry whose own header
 * names another file is refused, and no entry may unpack past what the directory declared.
 */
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
	readZipDirectory,
	readZipEntry,
	TooManyEntriesError,
	ZipEntryError,
	ZipStructureError,
	type ZipDirectory,
	type ZipDirectoryEntry,
	type ZipSource
} from './zip-directory';

/**
 * An archive up to this size is read whole once its directory has passed the checks, rather than
 * entry by entry in small reads (a pack of many small files reads in one go).
 */
const readWholeBytes = 64 * 1024 * 1024;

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

/** One entry's bytes, within the budget; each way it can fail told as one line. */
async function readEntry(
	source: ZipSource,
	entry: ZipDirectoryEntry,
	budget: InflateBudget
): Promise<Uint8Array> {
	let bytes: Uint8Array;
	try {
		bytes = await readZipEntry(source, entry, budget.remaining);
	} catch (error) {
		if (error instanceof ZipEntryError) {
			const message = {
				encrypted: packReadMessages.encrypted,
				method: packReadMessages.method,
				'names differ': packReadMessages.namesDiffer,
				overflow: packReadMessages.overflow,
				damaged: packReadMessages.damaged
			}[error.problem](error.entryName);
			throw new Error(message, { cause: error });
		}
		if (error instanceof ZipStructureError)
			throw new Error(packReadMessages.notAZip(error.message), { cause: error });
		throw error;
	}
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
	const source: ZipSource =
		file.size <= readWholeBytes
			? { blob: file, bytes: new Uint8Array(await file.arrayBuffer()) }
			: { blob: file };
	const manifestBytes = await readEntry(source, manifestFile.entry, budget);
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
			if (found) bytes.set(path, await readEntry(source, found, budget));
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
