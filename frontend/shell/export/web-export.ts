/**
 * The web export: the open project as one ZIP that plays in any browser. It holds the standalone
 * player (the archive the editor carries, copied entry by entry), every asset file the story uses
 * under "game-assets/", and the story as `game.dat` (one BSON document) whose references to those
 * files are rewritten to the files' addresses inside the export.
 */
import { calculateObjectSize, serialize, setInternalBufferSize } from 'bson';
import JSZip from 'jszip';
import type { Story } from '$model';
import { relativeSegments } from '$storage/layout';
import { ProjectStorage } from '$storage/project-storage';
import { collectUsedAssetRefs } from '$assets/registry/used-assets';

/** Where the editor serves the packed player, beside its own pages. */
export const playerArchiveUrl = '/game-container.zip';
/** The folder of the export that holds the packed asset files. */
export const exportAssetsFolder = 'game-assets/';
/** The story's entry, read by the player's page. */
export const gameDataEntry = 'game.dat';
export const containerNotFoundText = 'Game container not found.';

export type WebExportStep = 'Loading game container' | 'Loading assets' | 'Packaging';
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

/** One JSON string token (escapes included), in the unrolled form that scans long strings in one go. */
const jsonString = /"[^"\\]*(?:\\.[^"\\]*)*"/g;

/**
 * Rewrites the JSON text of a document: every string token (values and object keys alike) whose
 * value is a key of `replacements` becomes the JSON form of its replacement. The text is scanned
 * once, token by token, so a reference holding a quote, a backslash or a "$" is matched in its
 * escaped form and written as it stands.
 */
export function rewriteReferences(json: string, replacements: ReadonlyMap<string, string>): string {
	if (replacements.size === 0) return json;
	const tokens = new Map<string, string>();
	for (const [from, to] of replacements) tokens.set(JSON.stringify(from), JSON.stringify(to));
	return json.replace(jsonString, (token) => tokens.get(token) ?? token);
}

/** The story as one BSON document, with a buffer as large as the document needs. */
export function serializeGameData(story: object): Uint8Array {
	// The library serialises into one shared buffer, 17 MiB unless made larger.
	setInternalBufferSize(calculateObjectSize(story));
	return serialize(story);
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
 * (1, 1) once the archive is made. Every entry is stored, not compressed.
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
	const player = await JSZip.loadAsync(await response.arrayBuffer());
	const zip = new JSZip();
	for (const entry of Object.values(player.files)) {
		if (entry.dir) continue;
		zip.file(entry.name, await entry.async('uint8array'), { date: entry.date, createFolders: false });
	}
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
		zip.file(exportedAssetEntry(segments), bytes, { createFolders: false });
		packed.set(reference, exportedAssetUrl(segments));
	});

	const rewritten: unknown = JSON.parse(rewriteReferences(JSON.stringify(story), packed));
	onProgress('Packaging', 0, 1);
	zip.file(gameDataEntry, serializeGameData(rewritten as object), { createFolders: false });
	const archive = await zip.generateAsync({ type: 'blob', mimeType: 'application/zip' });
	onProgress('Packaging', 1, 1);
	return archive;
}
