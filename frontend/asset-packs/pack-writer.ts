/**
 * Writing a pack: the manifest built from a maker project, every referenced file copied in under
 * "<folder>/<record id>-<file name>", folder entries for each level, `pack.json` last, all stored
 * without compression.
 */
import JSZip from 'jszip';
import { decodeDataUrl, isDataUrl } from './data-url';
import { collectPackFiles } from './pack-files';
import {
	assetPackMimeType,
	packCollectionKeys,
	packFormatVersion,
	packManifestFileName,
	type AssetPackManifest,
	type MakerProjectContent,
	type PackCollections
} from './pack-format';
import { displayEntryName } from './pack-paths';

/** Reads a file of the maker's workspace by its reference; null when it is not there. */
export type SourceReader = (reference: string) => Promise<Uint8Array | null>;

const noWorkspace: SourceReader = async () => null;
let makerWorkspaceReader: SourceReader = noWorkspace;

/**
 * Plugs in the reader of the maker's workspace (until then no workspace file is found). The
 * result puts back the reader that was there before.
 */
export function setMakerWorkspaceReader(reader: SourceReader): () => void {
	const before = makerWorkspaceReader;
	makerWorkspaceReader = reader;
	return () => {
		if (makerWorkspaceReader === reader) makerWorkspaceReader = before;
	};
}

/**
 * The bytes behind a maker reference: none for an empty one, a "data:" URL decoded, any other
 * reference read from the maker's workspace (none when the file is not there).
 */
export async function readSourceBytes(
	reference: string,
	readFile: SourceReader = makerWorkspaceReader
): Promise<Uint8Array | null> {
	if (typeof reference !== 'string' || reference.trim() === '') return null;
	if (isDataUrl(reference)) return decodeDataUrl(reference);
	return readFile(reference);
}

/** A JSON copy: maker records may be reactive proxies, which cannot be cloned structurally. */
const jsonCopy = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T;

/** The manifest of a maker project, keys in the format's order, empty optional texts left out. */
export function buildPackManifest(project: MakerProjectContent): AssetPackManifest {
	const meta: Partial<MakerProjectContent['meta']> = project.meta ?? {};
	const optional = (key: 'description' | 'author' | 'license') => {
		const value = meta[key];
		return typeof value === 'string' && value !== '' ? { [key]: value } : {};
	};
	const assets = {} as Record<string, unknown[]>;
	for (const key of packCollectionKeys) {
		const records = project.assets?.[key];
		assets[key] = Array.isArray(records) ? jsonCopy([...records]) : [];
	}
	return {
		formatVersion: packFormatVersion,
		name: typeof meta.name === 'string' ? meta.name : '',
		...optional('description'),
		...optional('author'),
		...optional('license'),
		assets: assets as unknown as PackCollections
	};
}

function setAt(root: unknown, path: (string | number)[], value: string): void {
	let holder = root as Record<string | number, unknown>;
	for (const step of path.slice(0, -1)) holder = holder[step] as Record<string | number, unknown>;
	holder[path[path.length - 1]] = value;
}

export interface ExportAssetPackOptions {
	/** Reads a file reference (not a "data:" URL); the maker's workspace by default. */
	readFile?: SourceReader;
}

export interface ExportedAssetPack {
	blob: Blob;
	/** One "Skipped missing file: <reference>" per file that could not be read. */
	warnings: string[];
}

/**
 * Writes the pack of a maker project. A file that cannot be read is skipped with a warning and
 * its record keeps its old reference; the pack is written all the same.
 */
export async function exportAssetPack(
	project: MakerProjectContent,
	options: ExportAssetPackOptions = {}
): Promise<ExportedAssetPack> {
	const readFile = options.readFile ?? makerWorkspaceReader;
	const manifest = buildPackManifest(project);
	const zip = new JSZip();
	const warnings: string[] = [];
	for (const file of collectPackFiles(manifest)) {
		let bytes: Uint8Array | null = null;
		try {
			bytes = await readSourceBytes(file.sourceKey, readFile);
		} catch (error) {
			console.warn('[asset-packs] could not read', file.sourceKey, error);
		}
		if (!bytes) {
			warnings.push(`Skipped missing file: ${displayEntryName(file.sourceKey)}`);
			continue;
		}
		zip.file(file.targetPath, bytes, { binary: true, createFolders: true });
		setAt(manifest, file.valuePath, file.targetPath);
	}
	zip.file(packManifestFileName, JSON.stringify(manifest, null, 2));
	const blob = await zip.generateAsync({ type: 'blob', compression: 'STORE', mimeType: assetPackMimeType });
	return { blob, warnings };
}
