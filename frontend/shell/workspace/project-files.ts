/**
 * Connects the parts that reach the open project's files without knowing the storage layer: the
 * game runtime's project assets and the common widgets' asset URLs both go through the storage
 * facade, for the folder the workspace has opened (`activeProjectFolder`). Uploads are the asset
 * registry's (`installAssetRegistry`).
 */
import { get } from 'svelte/store';
import { loadAssetUrl } from '$runtime/asset-urls';
import { gameSeams, installGameSeams } from '$runtime/game-seams';
import { ProjectStorage, type ProjectStorageApi } from '$storage/project-storage';
import { activeProjectFolder } from '../hub/catalog';
import { setAssetAccess } from '../widgets/asset-access';

/** Plugs the storage facade into the runtime and the widgets; the result undoes it. */
export function installProjectFileAccess(storage: ProjectStorageApi = ProjectStorage): () => void {
	const restoreGame = installGameSeams({
		projectAssets: {
			...gameSeams.projectAssets,
			activeProjectFolder: () => get(activeProjectFolder),
			listAssetFiles: (folder) => storage.listAssets(folder),
			getAssetUrl: (folder, reference) => storage.getAssetUrl(folder, reference)
		}
	});
	setAssetAccess({
		loadAssetUrl: async (reference, folder) => {
			const target = folder ?? get(activeProjectFolder);
			return target ? loadAssetUrl(reference, target) : null;
		}
	});
	return () => {
		restoreGame();
		setAssetAccess({ loadAssetUrl: async () => null });
	};
}

let installed = false;

/** Installs the file access once per page; the workspace calls it when it opens a project. */
export function ensureProjectFileAccess(): void {
	if (installed) return;
	installed = true;
	installProjectFileAccess();
}
