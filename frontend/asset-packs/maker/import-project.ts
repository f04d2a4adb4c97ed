/**
 * "Import project": an existing pack becomes the pack being made. The pack is read and checked like
 * any pack, then written whole into a staging folder; only when every file and the manifest are
 * there does the staging folder take the workspace's place. A pack that fails anywhere leaves the
 * workspace (and the project in memory) as they were.
 */
import type { AssetPackManifest } from '../pack-format';
import { parseAssetPack, type ParseAssetPackOptions } from '../pack-reader';
import {
	makerWorkspaceAssetsFolder,
	makerWorkspaceFileSystem,
	makerWorkspaceFolder,
	makerWorkspaceManifestFile,
	makerWorkspaceStagingFolder,
	revokeAllMakerWorkspaceUrls
} from './workspace/maker-workspace';
import { normalizeOpfsPath } from './workspace/workspace-paths';

/** Reads the pack into the workspace and answers its manifest (for `makerProject.applyManifest`). */
export async function importPackIntoWorkspace(
	file: Blob,
	options: ParseAssetPackOptions = {}
): Promise<AssetPackManifest> {
	const pack = await parseAssetPack(file, options);
	const storage = makerWorkspaceFileSystem();
	await storage.removeFolder(makerWorkspaceStagingFolder);
	try {
		for (const [path, bytes] of pack.files) {
			const target = `${makerWorkspaceStagingFolder}/${makerWorkspaceAssetsFolder}/${normalizeOpfsPath(path)}`;
			await storage.writeFile(target, new Blob([bytes as Uint8Array<ArrayBuffer>]));
		}
		await storage.writeFile(
			`${makerWorkspaceStagingFolder}/${makerWorkspaceManifestFile}`,
			new Blob([JSON.stringify(pack.manifest, null, 2)], { type: 'application/json' })
		);
		await storage.replaceFolder(makerWorkspaceStagingFolder, makerWorkspaceFolder);
	} catch (error) {
		await storage.removeFolder(makerWorkspaceStagingFolder).catch((cleanup: unknown) => {
			console.warn('[asset-packs] Could not remove the staged import:', cleanup);
		});
		throw error;
	}
	revokeAllMakerWorkspaceUrls();
	return pack.manifest;
}
