/**
 * Reading a `.qmpack` into memory. Before anything is inflated the archive's directory is checked
 * (sizes, compression ratios, entry count, links) and so is every entry name (control characters,
 * over-long names, drives, "..", names that come out the same); while inflating, no entry may go
 * past the bytes the directory declared. Then the manifest is found, validated, and the other
 * files are keyed by their path relative to the manifest's folder.
 */
import JSZip from 'jszip';
import { listPackEntries } from './pack-entries';
import { assetPackExtension, packManifestFileName, type ParsedAssetPack } from './pack-format';
import { formatByteSize, packReadLimits, type PackReadLimits } from './pack-limits';
import { validatePackManifest } from './pack-manifest';
import { displayEntryName, normalizePackPath, packEntryNameProblem } from './pack-paths';
import { readZipDirectory, TooManyEntriesError, ZipStructureError, type ZipDirectory } from './zip-directory';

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
	duplicate: (name: string) => `Import failed: .qmpack holds two entries named "${displayEntryName(name)}".`,
	duplicateUnnamed: 'Import failed: .qmpack holds two entries with the same name.',
	symlink: (name: string) => `Import failed: .qmpack holds a link: "${displayEntryName(name)}".`
} as const;

/** Fails with "Import failed: select a .qmpack file." for a named file of another kind; a plain blob passes. */
export function assertAssetPackFile(file: Blob): void {
	const name = (file as Partial<File>).name;
	if (typeof name === 'string' && name !== '' && !name.toLowerCase().endsWith(assetPackExtension))
		throw new Error(packReadMessages.wrongExtension);
}

/** The directory's entries against the limits: links, unsafe names, total size, then each entry's ratio. */
function checkDirectory(directory: ZipDirectory, limits: PackReadLimits): void {
	const link = directory.entries.find((entry) => entry.isSymlink);
	if (link) throw new Error(packReadMessages.symlink(link.name));
	const unsafe = directory.entries.find(
		(entry) => !entry.isDirectory && packEntryNameProblem(entry.name) !== null
	);
	if (unsafe) throw new Error(packReadMessages.unsafeName(unsafe.name));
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

/** The first name that two entries share once normalised, or null. */
function sharedName(names: Iterable<string>): string | null {
	const seen = new Set<string>();
	for (const name of names) {
		const path = normalizePackPath(name);
		if (seen.has(path)) return name;
		seen.add(path);
	}
	return null;
}

/** Bytes an archive may still unpack to. */
interface InflateBudget {
	remaining: number;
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

/** Inflates one entry, stopping (and failing) as soon as it passes the archive's remaining budget. */
function inflateEntry(file: JSZip.JSZipObject, name: string, budget: InflateBudget): Promise<Uint8Array> {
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
				if (size > budget.remaining) return fail(new Error(packReadMessages.overflow(name)));
				chunks.push(chunk);
			})
			.on('error', (error) => fail(error instanceof Error ? error : new Error(String(error))))
			.on('end', () => {
				if (settled) return;
				settled = true;
				budget.remaining -= size;
				resolve(joinChunks(chunks, size));
			})
			.resume();
	});
}

/** The bytes of a blob for JSZip (which would read a blob whole anyway). */
async function blobBytes(blob: Blob): Promise<Uint8Array> {
	return new Uint8Array(await blob.arrayBuffer());
}

export interface ParseAssetPackOptions {
	/** Limits for this read in place of `packReadLimits()`. */
	limits?: Partial<PackReadLimits>;
}

/**
 * Reads a pack. Fails with one line saying why, and leaves nothing behind when it fails. The
 * manifest is the first `pack.json` at the root, else the first one in a folder; that folder is
 * stripped from every path (entries outside it keep their full path).
 */
export async function parseAssetPack(
	file: Blob,
	options: ParseAssetPackOptions = {}
): Promise<ParsedAssetPack> {
	assertAssetPackFile(file);
	const limits: PackReadLimits = { ...packReadLimits(), ...options.limits };
	const directory = await readDirectory(file, limits);
	checkDirectory(directory, limits);

	const zip = await JSZip.loadAsync(await blobBytes(file));
	const all = Object.values(zip.files);
	if (all.length !== directory.entries.length) {
		const shared = sharedName(directory.entries.map((entry) => entry.name));
		throw new Error(shared === null ? packReadMessages.duplicateUnnamed : packReadMessages.duplicate(shared));
	}
	const files = all.filter((entry) => !entry.dir);
	for (const entry of files) {
		const raw = entry.unsafeOriginalName ?? entry.name;
		if (packEntryNameProblem(raw) !== null) throw new Error(packReadMessages.unsafeName(raw));
	}
	const rawName = (entry: JSZip.JSZipObject) => entry.unsafeOriginalName ?? entry.name;
	const shared = sharedName(files.map(rawName));
	if (shared !== null) throw new Error(packReadMessages.duplicate(shared));

	const named = files.map((entry) => ({ entry, path: normalizePackPath(rawName(entry)) }));
	const manifestFile =
		named.find(({ path }) => path === packManifestFileName) ??
		named.find(({ path }) => path.endsWith(`/${packManifestFileName}`));
	if (!manifestFile) throw new Error(packReadMessages.noManifest);
	const prefix = manifestFile.path.slice(0, -packManifestFileName.length);

	// Paths relative to the manifest's folder; two entries that come out the same are refused.
	const placed: { entry: JSZip.JSZipObject; path: string }[] = [];
	const taken = new Set<string>();
	for (const { entry, path } of named) {
		if (entry === manifestFile.entry) continue;
		let relative = path;
		if (prefix !== '' && relative.startsWith(prefix))
			relative = normalizePackPath(relative.slice(prefix.length));
		if (relative === '' || relative === packManifestFileName) continue;
		if (taken.has(relative)) throw new Error(packReadMessages.duplicate(relative));
		taken.add(relative);
		placed.push({ entry, path: relative });
	}

	const budget: InflateBudget = { remaining: directory.totalUncompressed };
	const manifestBytes = await inflateEntry(manifestFile.entry, rawName(manifestFile.entry), budget);
	const manifest = validatePackManifest(JSON.parse(new TextDecoder().decode(manifestBytes)));

	const bytes = new Map<string, Uint8Array>();
	for (const { entry, path } of placed) bytes.set(path, await inflateEntry(entry, rawName(entry), budget));

	const warnings: string[] = [];
	for (const entry of listPackEntries(manifest, (text) => warnings.push(text)))
		for (const path of entry.filePaths)
			if (!bytes.has(path))
				warnings.push(`${entry.category} "${entry.id}": the pack lacks its file ${path}.`);
	return { manifest, files: bytes, blobUrls: new Map(), warnings };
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
