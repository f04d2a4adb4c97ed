/**
 * The maker's workspace: the pack being made (`pack.json`) and its asset files (`assets/<reference>`),
 * kept in one folder of the workspace storage. Every file reference of the maker is a path inside
 * the assets folder (or a "data:" URL, which never reaches here).
 */
import { makerWorkspaceProjectId } from '$assets/registry/asset-files';
import type { AssetPackManifest } from '../../pack-format';
import type { WorkspaceFileSystem } from './workspace-files';
import { normalizeOpfsPath } from './workspace-paths';

export { makerWorkspaceProjectId };
export const makerWorkspaceFolder = 'qm-asset-pack-maker';
export const makerWorkspaceAssetsFolder = 'assets';
export const makerWorkspaceManifestFile = 'pack.json';
/** Where an import writes the pack before it takes the workspace's place. */
export const makerWorkspaceStagingFolder = 'qm-asset-pack-maker-import';

export const workspaceUnavailableText = 'The asset pack maker cannot store files here.';

let storage: WorkspaceFileSystem | null = null;

/** Chooses the workspace's storage (null: none); the result puts back the one before. */
export function setMakerWorkspaceFileSystem(replacement: WorkspaceFileSystem | null): () => void {
	const before = storage;
	storage = replacement;
	revokeAllMakerWorkspaceUrls();
	return () => {
		if (storage === replacement) {
			storage = before;
			revokeAllMakerWorkspaceUrls();
		}
	};
}

export function makerWorkspaceFileSystem(): WorkspaceFileSystem {
	if (!storage) throw new Error(workspaceUnavailableText);
	return storage;
}

/** "assets/<reference>" of a workspace path, normalised (refusing empty paths and ".."). */
function assetPath(path: string): string {
	return `${makerWorkspaceAssetsFolder}/${normalizeOpfsPath(path)}`;
}

const inWorkspace = (path: string) => `${makerWorkspaceFolder}/${path}`;

/** Object URLs handed out, by workspace path ("assets/<reference>"). */
export const makerWorkspaceUrls = new Map<string, string>();

export function revokeMakerWorkspaceUrl(path: string): void {
	const url = makerWorkspaceUrls.get(path);
	if (url === undefined) return;
	URL.revokeObjectURL(url);
	makerWorkspaceUrls.delete(path);
}

export function revokeAllMakerWorkspaceUrls(): void {
	for (const url of makerWorkspaceUrls.values()) URL.revokeObjectURL(url);
	makerWorkspaceUrls.clear();
}

/** Creates the workspace folder when missing. */
export async function ensureMakerWorkspace(): Promise<void> {
	await makerWorkspaceFileSystem().ensureFolder(makerWorkspaceFolder);
}

/** The workspace's `pack.json`, parsed; null when there is none. A damaged file throws. */
export async function readMakerWorkspaceManifest(): Promise<unknown> {
	const file = await makerWorkspaceFileSystem().readFile(inWorkspace(makerWorkspaceManifestFile));
	if (!file) return null;
	return JSON.parse(await file.text()) as unknown;
}

/** Writes `pack.json` as two-space JSON. */
export async function saveMakerWorkspaceManifest(manifest: AssetPackManifest): Promise<void> {
	const text = JSON.stringify(manifest, null, 2);
	await makerWorkspaceFileSystem().writeFile(
		inWorkspace(makerWorkspaceManifestFile),
		new Blob([text], { type: 'application/json' })
	);
}

const toBlob = (data: Blob | Uint8Array) =>
	data instanceof Blob ? data : new Blob([data as Uint8Array<ArrayBuffer>]);

/** Writes an asset file under its reference and forgets the URL handed out for the old content. */
export async function writeMakerWorkspaceAsset(path: string, data: Blob | Uint8Array): Promise<void> {
	const target = assetPath(path);
	await makerWorkspaceFileSystem().writeFile(inWorkspace(target), toBlob(data));
	revokeMakerWorkspaceUrl(target);
}

/** The bytes of an asset file; null when there is none. */
export async function readMakerWorkspaceAsset(path: string): Promise<Uint8Array | null> {
	const file = await makerWorkspaceFileSystem().readFile(inWorkspace(assetPath(path)));
	return file ? new Uint8Array(await file.arrayBuffer()) : null;
}

/** An object URL of an asset file, made once per content; null when there is no such file. */
export async function getMakerWorkspaceAssetUrl(path: string): Promise<string | null> {
	const target = assetPath(path);
	const cached = makerWorkspaceUrls.get(target);
	if (cached !== undefined) return cached;
	const file = await makerWorkspaceFileSystem().readFile(inWorkspace(target));
	if (!file) return null;
	// Another call may have made one while this one was reading.
	const raced = makerWorkspaceUrls.get(target);
	if (raced !== undefined) return raced;
	const url = URL.createObjectURL(file);
	makerWorkspaceUrls.set(target, url);
	return url;
}

/** The references of every asset file, depth first. */
export async function listMakerWorkspaceAssets(): Promise<string[]> {
	return makerWorkspaceFileSystem().listFiles(inWorkspace(makerWorkspaceAssetsFolder));
}

/** Removes the whole workspace, forgets every URL and creates the folder again. */
export async function clearMakerWorkspace(): Promise<void> {
	const files = makerWorkspaceFileSystem();
	await files.removeFolder(makerWorkspaceFolder);
	revokeAllMakerWorkspaceUrls();
	await files.ensureFolder(makerWorkspaceFolder);
}
