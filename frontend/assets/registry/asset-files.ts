/**
 * Imported files. Every file is stored once in the project's `assets/` folder under a name made
 * of a prefix, a random part and the file's own name, and that name is the reference the story
 * keeps. The asset-pack maker's workspace is not a project folder: its files go to the maker's
 * own storage, reached through `setMakerWorkspaceAssets`.
 */
import { assertPictureFits } from './picture-size';
import { ProjectStorage, type ProjectStorageApi } from '$storage/project-storage';
import type { AssetData } from '$storage/types';

/** The pseudo project folder name under which the asset-pack maker edits its workspace. */
export const makerWorkspaceProjectId = '__dmq_mbtgm_kqth_uohqw_mmdj__';

export function isMakerWorkspaceFolder(folder: string | null | undefined): boolean {
	return folder === makerWorkspaceProjectId;
}

/** The asset-pack maker's workspace files, as the registry uses them. */
export interface MakerWorkspaceAssets {
	/** Writes the bytes under a path of the workspace's asset folder ("anim/<name>"). */
	writeAsset(path: string, data: Blob): Promise<void>;
	/** The paths of the workspace's asset files. */
	listAssetPaths(): Promise<string[]>;
}

/** Until the maker plugs in its workspace there is none: it lists nothing and refuses writes. */
const noMakerWorkspace: MakerWorkspaceAssets = {
	writeAsset: async () => {
		throw new Error('the asset pack maker workspace is not available');
	},
	listAssetPaths: async () => []
};

let makerWorkspace: MakerWorkspaceAssets = noMakerWorkspace;

/** Plugs the maker's workspace in; the result puts back what was there before. */
export function setMakerWorkspaceAssets(assets: MakerWorkspaceAssets): () => void {
	const before = makerWorkspace;
	makerWorkspace = assets;
	return () => {
		if (makerWorkspace === assets) makerWorkspace = before;
	};
}

/** What the registry needs of the storage facade. */
export type AssetFileStorage = Pick<ProjectStorageApi, 'listAssets' | 'writeAsset'>;

let storage: AssetFileStorage = ProjectStorage;

/** Replaces the storage facade (tests); the result puts it back. */
export function setAssetFileStorage(replacement: AssetFileStorage): () => void {
	const before = storage;
	storage = replacement;
	return () => {
		storage = before;
	};
}

export interface UploadAssetOptions {
	/** "asset" (default) for files the user drops in, "anim", "mapobj" or "autotile" for generated ones. */
	prefix?: string;
}

/** File systems refuse longer names (bytes; an encoded name is plain ASCII). */
export const maxAssetFileNameLength = 255;

/** Draws of a random part before an upload gives up on finding a free name. */
const maxNameDraws = 32;

/** The base-36 digits of a uniformly random fraction (usually 10 to 12 characters). */
function randomPart(): string {
	return Math.random().toString(36).slice(2) || '0';
}

const encodeName = (text: string) => encodeURIComponent(text.replace(/ /g, '-'));

/**
 * The encoded name of `head` joined to the source name, the source's stem shortened (whole
 * characters from its end) when the encoded name would be too long for a file system.
 */
function encodedWithin(head: string, source: string): string {
	const whole = encodeName(`${head}-${source}`);
	if (whole.length <= maxAssetFileNameLength) return whole;
	const dot = source.lastIndexOf('.');
	const extension = dot > 0 && source.length - dot <= 16 ? source.slice(dot) : '';
	const stem = Array.from(extension ? source.slice(0, dot) : source);
	while (stem.length > 0) {
		stem.pop();
		const name = encodeName(`${head}-${stem.join('')}${extension}`);
		if (name.length <= maxAssetFileNameLength) return name;
	}
	return encodeName(`${head}${extension}`).slice(0, maxAssetFileNameLength);
}

/** The name a file is stored under in a project: "<prefix>-<random>-<source>", spaces as "-", encoded. */
export function projectAssetFileName(prefix: string, random: string, source: string): string {
	return encodedWithin(`${prefix}-${random}`, source);
}

/** The reference of a file in the maker's workspace: "<prefix>/" and the encoded "<random>-<source>". */
export function makerAssetPath(prefix: string, random: string, source: string): string {
	return `${prefix}/${encodedWithin(random, source)}`;
}

/** The source name of uploaded data: a file's own name, "blob" for a plain blob. */
function sourceName(data: Blob): string {
	return typeof File !== 'undefined' && data instanceof File && data.name ? data.name : 'blob';
}

/** Names being written by uploads that have not finished, per folder. */
const namesInFlight = new Map<string, Set<string>>();

/**
 * Stores a file as an asset of the folder and answers its reference. A name already in the folder
 * is never written over: the random part is drawn again. A picture larger than the game can draw
 * is refused with `PictureTooLargeError` (naming its size) before anything is written; a failed
 * write throws "Could not write asset locally <reason>".
 */
export async function uploadAsset(
	folder: string,
	data: Blob,
	options: UploadAssetOptions = {}
): Promise<string> {
	await assertPictureFits(data);
	const prefix = options.prefix ?? 'asset';
	const source = sourceName(data);
	const maker = isMakerWorkspaceFolder(folder);
	const inFlight = namesInFlight.get(folder) ?? new Set<string>();
	namesInFlight.set(folder, inFlight);
	let claimed: string | null = null;
	try {
		const taken = new Set(await listAssetFiles(folder));
		let name = '';
		for (let draw = 0; ; draw++) {
			if (draw === maxNameDraws) throw new Error('no free file name was found');
			const random = randomPart();
			name = maker ? makerAssetPath(prefix, random, source) : projectAssetFileName(prefix, random, source);
			if (!taken.has(name) && !inFlight.has(name)) break;
		}
		claimed = name;
		inFlight.add(name);
		if (maker) await makerWorkspace.writeAsset(name, data);
		else await storage.writeAsset(folder, name, data as AssetData);
		return name;
	} catch (error) {
		throw new Error(
			`Could not write asset locally ${error instanceof Error ? error.message : String(error)}`,
			{
				cause: error
			}
		);
	} finally {
		if (claimed !== null) inFlight.delete(claimed);
		if (inFlight.size === 0) namesInFlight.delete(folder);
	}
}

/** The files of the folder's assets: the project's `assets/` names, or the maker workspace's paths. */
export async function listAssetFiles(folder: string): Promise<string[]> {
	return isMakerWorkspaceFolder(folder) ? makerWorkspace.listAssetPaths() : storage.listAssets(folder);
}
