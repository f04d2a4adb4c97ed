/**
 * "Import project": an existing pack becomes the pack being made. The pack is read and checked like
 * any pack, then written whole into a staging folder; only when every file and the manifest are
 * there does the staging folder take the workspace's place. A pack that fails anywhere leaves the
 * workspace (and the project in memory) as they were.
 */
import type { AssetPackManifest } from '../pack-format';
import { parseAssetPack, type ParseAssetPackOptions } from '../pack-reader';
import { manifestWithinStoryLimits } from '../pack-record-limits';
import {
	makerWorkspaceAssetsFolder,
	makerWorkspaceFileSystem,
	makerWorkspaceFolder,
	makerWorkspaceManifestFile,
	makerWorkspaceStagingFolder,
	revokeAllMakerWorkspaceUrls
} from './workspace/maker-workspace';
import { normalizeOpfsPath } from './workspace/workspace-paths';

export interface ImportIntoWorkspaceOptions extends ParseAssetPackOptions {
	/** Told each part of the pack that was left out (a record's field nested too deep). */
	warn?: (text: string) => void;
}

/**
 * Reads the pack into the workspace and answers its manifest (for `makerProject.applyManifest`).
 * A record's field nested deeper than a project's story may hold is left out before anything is
 * written: the pack saved from the maker must import into a project that still opens.
 */
export async function importPackIntoWorkspace(
	file: Blob,
	options: ImportIntoWorkspaceOptions = {}
): Promise<AssetPackManifest> {
	const pack = await parseAssetPack(file, options);
	const manifest = manifestWithinStoryLimits(pack.manifest, options.warn ?? (() => {}));
	const storage = makerWorkspaceFileSystem();
	await storage.removeFolder(makerWorkspaceStagingFolder);
	try {
		for (const [path, bytes] of pack.files) {
			const target = `${makerWorkspaceStagingFolder}/${makerWorkspaceAssetsFolder}/${normalizeOpfsPath(path)}`;
			await storage.writeFile(target, new Blob([bytes as Uint8Array<ArrayBuffer>]));
		}
		await storage.writeFile(
			`${makerWorkspaceStagingFolder}/${makerWorkspaceManifestFile}`,
			new Blob([JSON.stringify(manifest, null, 2)], { type: 'application/json' })
		);
		await storage.replaceFolder(makerWorkspaceStagingFolder, makerWorkspaceFolder);
	} catch (error) {
		await storage.removeFolder(makerWorkspaceStagingFolder).catch((cleanup: unknown) => {
			console.warn('[asset-packs] Could not remove the staged import:', cleanup);
		});
		throw error;
	}
	revokeAllMakerWorkspaceUrls();
	return manifest;
}
