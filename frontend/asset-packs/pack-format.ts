/**
 * The `.qmpack` file: a stored ZIP holding the asset files and, last, the manifest `pack.json`.
 * This module holds the constants, the manifest's shape and the types of a pack read into memory.
 */
import type {
	AnimationAsset,
	AudioAsset,
	AutotileAsset,
	Character,
	ImageAsset,
	MapObjectDefinition,
	TilesetAsset
} from '$model';
import type { AssetPackCategory } from './pack-categories';

export const assetPackExtension = '.qmpack';
export const assetPackMimeType = 'application/x-qmpack';
export const packManifestFileName = 'pack.json';
/** The only format version written and accepted. */
export const packFormatVersion = 2;

/** The seven collections of a manifest's `assets`, in the order the writer puts them. */
export const packCollectionKeys = [
	'images',
	'animations',
	'audio',
	'tilesets',
	'autotiles',
	'mapObjects',
	'npcs'
] as const;

export type PackCollectionKey = (typeof packCollectionKeys)[number];

export interface PackCollections {
	images: ImageAsset[];
	animations: AnimationAsset[];
	audio: AudioAsset[];
	tilesets: TilesetAsset[];
	autotiles: AutotileAsset[];
	mapObjects: MapObjectDefinition[];
	npcs: Character[];
}

/** The content of `pack.json`. The writer keeps this key order and leaves out empty optional keys. */
export interface AssetPackManifest {
	formatVersion: typeof packFormatVersion;
	name: string;
	description?: string;
	author?: string;
	license?: string;
	assets: PackCollections;
}

/** A pack read into memory for browsing and importing. */
export interface ParsedAssetPack {
	manifest: AssetPackManifest;
	/** Normalised path inside the pack (relative to the manifest's folder) to the file's bytes. */
	files: Map<string, Uint8Array>;
	/** Normalised path to the object URL made for that file; filled on demand, released together. */
	blobUrls: Map<string, string>;
	/** What the reader left out or skipped (records of the wrong shape), one line each. */
	warnings: string[];
	/** Normalised path to why the reader left that file out (a picture too large to draw). */
	refusedFiles?: Map<string, string>;
}

/** One browsable record of a pack. */
export interface PackEntry {
	category: AssetPackCategory;
	id: string;
	/** The record's name trimmed; "Untitled asset" when that is empty. */
	name: string;
	/** A deep copy of the record, with fields of the wrong type left out. */
	data: Record<string, unknown>;
	/** The normalised pack paths the record itself references, each once. */
	filePaths: string[];
}

/** One file the writer puts into a pack. */
export interface PackFileEntry {
	/** Where the reference sits in the manifest, such as ["assets", "images", 3, "url"]. */
	valuePath: (string | number)[];
	/** The reference as the source project stores it. */
	sourceKey: string;
	/** The path inside the pack. */
	targetPath: string;
}

/** A maker project as the writer takes it. */
export interface MakerProjectContent {
	meta: { name: string; description?: string; author?: string; license?: string };
	assets: Partial<Record<PackCollectionKey, readonly unknown[]>>;
}
