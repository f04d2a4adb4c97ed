/**
 * Plugs the asset registry into the parts that reach it through seams: the game's URL map (the
 * references a story uses), the widgets' upload field, the workspace's asset-browser selection
 * and the map editor's category filter. The editor's client hooks call it once.
 */
import { get } from 'svelte/store';
import { gameSeams, installGameSeams } from '$runtime/game-seams';
import { setMapEditorFrameSeams } from '$map-editor/frame/frame-seams';
import { activeProjectFolder } from '$shell/hub/catalog';
import { setAssetAccess } from '$shell/widgets/asset-access';
import { setWorkspaceSeams } from '$shell/workspace/workspace-seams';
import { isAssetCategory } from './asset-categories';
import { uploadAsset } from './asset-files';
import { storyCategories } from './story-categories';
import { collectUsedAssetRefs } from './used-assets';
import { resetAssetBrowserSelection, selectedAsset, selectedCategory } from './view-stores';

export function installAssetRegistry(): () => void {
	const restoreGame = installGameSeams({
		projectAssets: { ...gameSeams.projectAssets, collectUsedAssetRefs }
	});
	setAssetAccess({
		uploadAsset: async (folder, file) => {
			const target = folder ?? get(activeProjectFolder);
			return target ? uploadAsset(target, file) : null;
		}
	});
	const restoreWorkspace = setWorkspaceSeams({
		selectedCategory,
		selectCategory: (category) => selectedCategory.set(isAssetCategory(category) ? category : null),
		clearSelectedAsset: () => selectedAsset.set(null),
		resetProjectPageSelection: resetAssetBrowserSelection
	});
	const restoreFrame = setMapEditorFrameSeams({ storyCategories });
	return () => {
		restoreFrame();
		restoreWorkspace();
		setAssetAccess({ uploadAsset: async () => null });
		restoreGame();
	};
}
