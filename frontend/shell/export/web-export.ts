/**
 * The web export: the open project as one ZIP that plays in any browser. It holds the standalone
 * player (the archive the editor carries, copied entry by entry), every asset file the story uses
 * under "game-assets/", and the story as `game.dat` (one BSON document) whose references to those
 * files are rewritten to the files' addresses inside the export.
 */
import JSZip from 'jszip';
import type { Story } from '$model';
import { relativeSegments } from '$storage/layout';
import { DesktopStorageBackend } from '$storage/desktop-backend';
import { prepareStoryBytes, storyBytes } from '$storage/story-bytes';
import { getStorageBackend, ProjectStorage } from '$storage/project-storage';
import { appLocalDataDir, invoke, listen, remove, writeFile } from '../shell-api';
import { collectUsedAssetRefs } from '$assets/registry/used-assets';
import { dosDateTime, readStoredZip, writeStoredZip, type StoredEntry } from './stored-zip';
import { rewrittenCopy, serializeGameData } from './game-data';

export { rewrittenCopy, serializeGameData };

/** Where the editor serves the packed player, beside its own pages. */
export const playerArchiveUrl = '/game-container.zip';
/** The folder of the export that holds the packed asset files. */
export const exportAssetsFolder = 'game-assets/';
/** The story's entry, read by the player's page. */
export const gameDataEntry = 'game.dat';
export const containerNotFoundText = 'Game container not found.';
export const containerUnreadableText = 'The game container could not be read.';

export type WebExportStep = 'Loading game container' | 'Loading assets' | 'Packaging' | 'Writing archive';
export type WebExportProgress = (step: WebExportStep, done: number, total: number) => void;

/** What the export reads: the player archive, the project's asset files, the story's references. */
export interface WebExportDeps {
	fetchPlayerArchive(): Promise<Response>;
	/** The bytes of an asset file of the project, or null when it has none by that name. */
	readAssetBinary(folder: string, reference: string): Promise<Uint8Array | null>;
	/** Every asset reference the story uses (duplicates and empty values allowed). */
	collectUsedAssetRefs(story: Story): unknown[];
}

/**
 * The path segments of the file a reference names inside the asset folder ("/" and "\" both
 * separate, as the storage reads it), or null when it names no file there: empty, ".", ".."
 * segments, or an address with a scheme (a data or blob address) are left out like a missing file.
 */
export function referenceSegments(reference: string): string[] | null {
	if (/^[a-z][a-z0-9+.-]*:/i.test(reference)) return null;
	return relativeSegments(reference);
}

/** The entry of a packed file: "game-assets/" and its path. */
export function exportedAssetEntry(segments: string[]): string {
	return exportAssetsFolder + segments.join('/');
}

/**
 * The address the exported game loads a packed file from. References are file names that may
 * hold escapes themselves ("asset-…-%C3%A9t%C3%A9.png"), and a web server decodes the request's
 * path once before it looks for the file: each segment is encoded once more, so that the decoded
 * path is the entry's own name.
 */
export function exportedAssetUrl(segments: string[]): string {
	return exportAssetsFolder + segments.map(encodeURIComponent).join('/');
}

/** The distinct non-empty string references, in the order first seen. */
export function distinctReferences(references: unknown[]): string[] {
	const seen = new Set<string>();
	for (const reference of references) if (typeof reference === 'string' && reference) seen.add(reference);
	return [...seen];
}

/**
 * The file entries of the player archive, bytes and time stamps as they are. The archive the
 * editor carries is stored and read directly; another (compressed) one goes through JSZip.
 */
async function readPlayerArchive(bytes: Uint8Array): Promise<StoredEntry[]> {
	const stored = readStoredZip(bytes);
	if (stored) return stored;
	let zip: JSZip;
	try {
		zip = await JSZip.loadAsync(bytes);
	} catch (error) {
		throw new Error(containerUnreadableText, { cause: error });
	}
	const entries: StoredEntry[] = [];
	for (const entry of Object.values(zip.files)) {
		if (entry.dir) continue;
		entries.push({ name: entry.name, data: await entry.async('uint8array'), ...dosDateTime(entry.date) });
	}
	return entries;
}

/** The open project's files through the storage facade, and the player the editor serves. */
export const projectExportDeps: WebExportDeps = {
	fetchPlayerArchive: () => fetch(playerArchiveUrl, { cache: 'no-store' }),
	readAssetBinary: (folder, reference) => ProjectStorage.readAssetBinary(folder, reference),
	collectUsedAssetRefs: (story) => collectUsedAssetRefs(story)
};

/**
 * Builds the exported game. Progress comes as (step, done, total): ("Loading game container", 0, 1)
 * before the player is fetched and (1, 1) once it is copied; ("Loading assets", n, count) after
 * each asset lookup in the order they end; ("Packaging", 0, 1) before the story is serialised and
 * (1, 1) once the archive is made. Every entry is stored, not compressed: the player's entries as
 * they are (bytes, checksums, time stamps), then the asset files in the story's order, then
 * `game.dat`.
 */
export async function buildWebExport(
	folder: string,
	story: Story,
	onProgress: WebExportProgress = () => {},
	deps: WebExportDeps = projectExportDeps
): Promise<Blob> {
	if (typeof story !== 'object' || story === null) throw new Error('There is no story to export.');
	onProgress('Loading game container', 0, 1);
	const response = await deps.fetchPlayerArchive();
	if (!response.ok) throw new Error(containerNotFoundText);
	// Entries by name, in the order they go into the archive; a later one of the same name wins.
	const entries = new Map<string, StoredEntry>();
	for (const entry of await readPlayerArchive(new Uint8Array(await response.arrayBuffer())))
		entries.set(entry.name, entry);
	onProgress('Loading game container', 1, 1);

	// Every file is read at once; the entries go in in the story's order, whatever order they end in.
	const references = distinctReferences(deps.collectUsedAssetRefs(story));
	let looked = 0;
	const files = await Promise.all(
		references.map(async (reference) => {
			const bytes = referenceSegments(reference) ? await deps.readAssetBinary(folder, reference) : null;
			looked += 1;
			onProgress('Loading assets', looked, references.length);
			return bytes;
		})
	);
	const packed = new Map<string, string>();
	references.forEach((reference, index) => {
		const bytes = files[index];
		const segments = referenceSegments(reference);
		if (!bytes || !segments) return;
		const name = exportedAssetEntry(segments);
		entries.set(name, { name, data: bytes });
		packed.set(reference, exportedAssetUrl(segments));
	});

	const rewritten = rewrittenCopy(story, packed) as object;
	onProgress('Packaging', 0, 1);
	entries.set(gameDataEntry, { name: gameDataEntry, data: serializeGameData(rewritten) });
	const archive = writeStoredZip([...entries.values()]);
	onProgress('Packaging', 1, 1);
	return archive;
}

/** The event the desktop shell sends while it writes an export: `{ done, total }` entries. */
export const hostExportProgressEvent = 'web-export-progress';

/** What the export written by the desktop shell needs from the page's side. */
export interface HostExportDeps {
	/** Every asset reference the story uses (duplicates and empty values allowed). */
	collectUsedAssetRefs(story: Story): unknown[];
	/** The project's asset folder. */
	assetFolder(folder: string): Promise<string>;
	/**
	 * For each reference whether the project has a regular file (no link) for it, as
	 * `readAssetBinary` reads it.
	 */
	hasAssetFiles(folder: string, references: string[]): Promise<boolean[]>;
	/**
	 * Hands the story's JSON text over (`JSON.stringify(story, null, 2)` as UTF-8, as `story.json`
	 * holds it): a small text inline; a larger one as the project's story file when that holds it
	 * as it is (with the file's version), else in a file the shell may read (most of it copied by
	 * the shell from the project's story file, where that holds it); with where its map records
	 * lie in it, which the shell encodes side by side.
	 */
	stageStoryText(folder: string, story: Story): Promise<StagedStoryText>;
	/** Hands the story's bytes over: a small story inline, a larger one in a file the shell may read. */
	stageGameData(bytes: Uint8Array): Promise<StagedGameData>;
	/** Removes a staged file. */
	removeStaged(path: string): Promise<void>;
	/** Listens to the shell's progress of the write; resolves to the function that stops. */
	listenProgress(handler: (done: number, total: number) => void): Promise<() => void>;
	/** The shell writes the archive: its player, the named asset files, the story. */
	writeExport(args: { path: string; assetFolder: string; files: string[] } & HostExportStory): Promise<void>;
}

/** The story's bytes as the shell takes them: base64 in the call, or the path of a file. */
export type StagedGameData = { gameDataBase64: string } | { gameData: string };

/**
 * The story's JSON text as the shell takes it: in the call, or the path of a file staged for the
 * export, or the project's own story file at a version (never removed); with where the map records
 * that are objects lie in its bytes ([offset, length]), when known.
 */
export type StagedStoryText = (
	{ storyText: string } | { storyTextFile: string } | { storyTextFile: string; storyTextVersion: string }
) & {
	storyRecords?: [number, number][];
};

/**
 * The story as the shell gets it: its JSON text and the strings to replace in it (reference ->
 * address in the export), which the shell encodes as `game.dat` itself; or that BSON, made here.
 */
export type HostExportStory = StagedGameData | (StagedStoryText & { replacements: Record<string, string> });

/**
 * How the shell's refusal to encode a story's text begins: a text it would not encode exactly as
 * `serializeGameData(rewrittenCopy(...))` does, which the page then encodes itself.
 */
export const storyTextRefusedPrefix = 'story text left to the page: ';

function isStoryTextRefused(error: unknown): boolean {
	return (error instanceof Error ? error.message : String(error)).includes(storyTextRefusedPrefix);
}

/** The path of the file staged for the export, if there is one (the project's story file is not). */
function stagedPath(staged: StagedGameData | StagedStoryText): string | null {
	if ('gameData' in staged) return staged.gameData;
	if ('storyTextVersion' in staged) return null;
	if ('storyTextFile' in staged) return staged.storyTextFile;
	return null;
}

/** A story up to this size goes inline (base64) in the call; a larger one through a file. */
export const inlineGameDataLimit = 1024 * 1024;

/** Base64 of the bytes. */
export function base64Of(bytes: Uint8Array): string {
	let text = '';
	for (let at = 0; at < bytes.length; at += 0x8000)
		text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
	return btoa(text);
}

/** The shell's export of one story, prepared before the path is known. */
export interface PreparedHostExport {
	/** Writes the export to the path picked; what was staged for it is removed afterwards either way. */
	write(path: string, onProgress: WebExportProgress): Promise<void>;
	/** Drops the export (the dialog was cancelled): stops listening and removes what was staged. */
	discard(): void;
}

/**
 * The export written by the desktop shell itself: the page looks up which asset files exist and
 * hands over the story's JSON text with the references to replace, and the shell encodes
 * `game.dat` from them (the bytes `buildWebExport` makes) and writes the archive from its own copy
 * of the player, the project's files and that story, so neither the player nor the archive crosses
 * to the page and the page never encodes the story. When the shell leaves a text to the page
 * (`storyTextRefusedPrefix`), the page makes `game.dat` as `buildWebExport` does and the shell is
 * asked again with those bytes. The entries are those of `buildWebExport`, in its order.
 *
 * The look-ups, the story's hand-over and the listening start here, while the save dialog is still
 * open; `write` waits for what has not ended. Progress, from `write` on: ("Loading assets", 0,
 * count) and (count, count) once the files are looked up, ("Packaging", 0, 1) and (1, 1) once the
 * story is handed over (again around the page's encoding when the shell leaves it to the page),
 * then ("Writing archive", n, entries) as the shell writes each entry. A failure of the preparation
 * is the failure of `write`.
 */
export function prepareWebExportOnHost(
	folder: string,
	story: Story,
	deps: HostExportDeps
): PreparedHostExport {
	let report: WebExportProgress = () => {};
	const staged: string[] = [];
	let references: string[] = [];
	let failure: { error: unknown } | null = null;
	try {
		if (typeof story !== 'object' || story === null) throw new Error('There is no story to export.');
		references = distinctReferences(deps.collectUsedAssetRefs(story));
	} catch (error) {
		failure = { error };
	}
	/** A step begun now, which fails (quietly until awaited) where it throws or the story cannot go. */
	const start = <T>(step: () => Promise<T>): Promise<T> => {
		let promise: Promise<T>;
		try {
			if (failure) throw failure.error;
			promise = step();
		} catch (error) {
			promise = Promise.reject(error);
		}
		promise.catch(() => {});
		return promise;
	};
	const listening = start(() => deps.listenProgress((done, total) => report('Writing archive', done, total)));
	const stagedText = start(() =>
		deps.stageStoryText(folder, story).then((text) => {
			const textFile = stagedPath(text);
			if (textFile) staged.push(textFile);
			return text;
		})
	);
	const assetFolder = start(() => deps.assetFolder(folder));
	const preparing = start(() => lookUpAssetFiles(folder, references, deps));
	const handedOver = stagedText.then(
		() => {},
		() => {}
	);
	let ended = false;
	/** Removes what was staged, once the story's hand-over has ended, and stops listening. */
	const end = () => {
		if (ended) return;
		ended = true;
		void handedOver.then(() => {
			// Not waited for: the archive is written, or the export failed.
			for (const file of staged)
				void deps.removeStaged(file).catch((error: unknown) => {
					console.warn('[export] Could not remove the staged story:', error);
				});
		});
		void listening.then(
			(stop) => stop(),
			() => {}
		);
	};

	const write = async (path: string, onProgress: WebExportProgress) => {
		report = onProgress;
		onProgress('Loading assets', 0, references.length);
		const { files, packed } = await preparing;
		onProgress('Loading assets', references.length, references.length);
		onProgress('Packaging', 0, 1);
		const [folderPath, text] = await Promise.all([assetFolder, stagedText, listening]);
		onProgress('Packaging', 1, 1);
		const replacements = Object.fromEntries(packed);
		try {
			await deps.writeExport({ path, assetFolder: folderPath, files, ...text, replacements });
			return;
		} catch (error) {
			if (!isStoryTextRefused(error)) throw error;
			console.warn('[export] The shell left the story to the page:', error);
		}
		onProgress('Packaging', 0, 1);
		const gameData = await deps.stageGameData(serializeGameData(rewrittenCopy(story, packed) as object));
		const dataFile = stagedPath(gameData);
		if (dataFile) staged.push(dataFile);
		onProgress('Packaging', 1, 1);
		await deps.writeExport({ path, assetFolder: folderPath, files, ...gameData });
	};

	return {
		write: async (path, onProgress) => {
			if (ended) throw new Error('This export was dropped.');
			try {
				if (failure) throw failure.error;
				await write(path, onProgress);
			} finally {
				end();
			}
		},
		discard: end
	};
}

/**
 * The asset files to pack (paths inside the asset folder, one per file, in the story's order) and
 * the address in the export of each reference that names one.
 */
async function lookUpAssetFiles(
	folder: string,
	references: string[],
	deps: HostExportDeps
): Promise<{ files: string[]; packed: Map<string, string> }> {
	const looked = references.filter((reference) => referenceSegments(reference));
	const there = await deps.hasAssetFiles(folder, looked);
	const found = new Set(looked.filter((_reference, index) => there[index] === true));
	const packed = new Map<string, string>();
	const files: string[] = [];
	const entries = new Set<string>();
	references.forEach((reference) => {
		const segments = referenceSegments(reference);
		if (!segments || !found.has(reference)) return;
		// References of one file ("/" or "\" between segments) make one entry, as in the page's archive.
		const file = segments.join('/');
		if (!entries.has(file)) files.push(file);
		entries.add(file);
		packed.set(reference, exportedAssetUrl(segments));
	});
	return { files, packed };
}

/** The shell's export to a path already known: prepared and written at once. */
export async function writeWebExportOnHost(
	path: string,
	folder: string,
	story: Story,
	onProgress: WebExportProgress,
	deps: HostExportDeps
): Promise<void> {
	await prepareWebExportOnHost(folder, story, deps).write(path, onProgress);
}

/** The desktop storage back-end, which the shell's export reads the project through. */
function desktopBackend(): DesktopStorageBackend {
	const backend = getStorageBackend();
	if (!(backend instanceof DesktopStorageBackend)) throw new Error('The desktop shell is not available.');
	return backend;
}

/** The folder the story is staged in (the app's data folder, absolute), asked once. */
let stagingFolder: Promise<string> | null = null;

/** The open project's files as the desktop shell reads them; the story staged in the app's data folder. */
export const projectHostExportDeps: HostExportDeps = {
	collectUsedAssetRefs: (story) => collectUsedAssetRefs(story),
	assetFolder: (folder) => desktopBackend().assetFolderPath(folder),
	hasAssetFiles: async (folder, references) =>
		(await desktopBackend().assetFilePaths(folder, references)).map((path) => path !== null),
	stageStoryText: async (folder, story) => {
		// A story opened a moment ago is serialised here in short tasks; an open one is mostly held.
		await prepareStoryBytes(story);
		const { pieces, byteLength, records } = storyBytes(story);
		if (byteLength <= inlineGameDataLimit) {
			const joined = new Uint8Array(byteLength);
			let at = 0;
			for (const piece of pieces) {
				joined.set(piece, at);
				at += piece.byteLength;
			}
			return { storyText: new TextDecoder().decode(joined), storyRecords: records };
		}
		// A saved story is read by the shell where it is.
		const saved = await desktopBackend().savedStoryFile(folder, story);
		if (saved) return { storyTextFile: saved.path, storyTextVersion: saved.version, storyRecords: records };
		stagingFolder ??= appLocalDataDir();
		const path = `${await stagingFolder}/.web-export-${crypto.randomUUID()}.json`;
		// Saved maps are not sent again: the shell copies them from the project's story file.
		await desktopBackend().copyStoryData(folder, story, path);
		return { storyTextFile: path, storyRecords: records };
	},
	stageGameData: async (bytes) => {
		if (bytes.length <= inlineGameDataLimit) return { gameDataBase64: base64Of(bytes) };
		stagingFolder ??= appLocalDataDir();
		const path = `${await stagingFolder}/.web-export-${crypto.randomUUID()}.dat`;
		await writeFile(path, bytes);
		return { gameData: path };
	},
	removeStaged: (path) => remove(path),
	listenProgress: (handler) =>
		listen<{ done?: unknown; total?: unknown }>(hostExportProgressEvent, (payload) => {
			if (typeof payload?.done === 'number' && typeof payload.total === 'number')
				handler(payload.done, payload.total);
		}),
	writeExport: (args) => invoke<null>('plugin:fs|write_web_export', { ...args }).then(() => {})
};
