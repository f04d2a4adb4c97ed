/**
 * Makes the asset library work on the maker's workspace: uploads and listings of the pseudo folder
 * `makerWorkspaceProjectId`, URLs of its references, and the pack writer's source files.
 */
import { setMakerWorkspaceAssets } from '$assets/registry/asset-files';
import { registerFolderAssetUrlSource } from '$runtime/game-seams';
import { setMakerWorkspaceReader } from '../../pack-writer';
import {
	getMakerWorkspaceAssetUrl,
	listMakerWorkspaceAssets,
	makerWorkspaceProjectId,
	readMakerWorkspaceAsset,
	revokeAllMakerWorkspaceUrls,
	writeMakerWorkspaceAsset
} from './maker-workspace';

/** Plugs the workspace in; the result takes it out again and lets its URLs go. */
export function installMakerWorkspace(): () => void {
	const undo = [
		setMakerWorkspaceAssets({
			writeAsset: (path, data) => writeMakerWorkspaceAsset(path, data),
			listAssetPaths: () => listMakerWorkspaceAssets()
		}),
		setMakerWorkspaceReader((reference) => readMakerWorkspaceAsset(reference)),
		registerFolderAssetUrlSource(makerWorkspaceProjectId, {
			getAssetUrl: (reference) => getMakerWorkspaceAssetUrl(reference)
		})
	];
	const onPageHide = (event: PageTransitionEvent) => {
		if (!event.persisted) revokeAllMakerWorkspaceUrls();
	};
	if (typeof window !== 'undefined') window.addEventListener('pagehide', onPageHide);
	return () => {
		if (typeof window !== 'undefined') window.removeEventListener('pagehide', onPageHide);
		for (const step of undo.reverse()) step();
		revokeAllMakerWorkspaceUrls();
	};
}
