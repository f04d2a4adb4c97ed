/**
 * Plugs the pack dialogs into the workspace: "Import pack" and handed-over packs open the import
 * dialog, "Browse assets" and a new project's first opening (when a starter list is configured) the
 * starter packs.
 */
import { setWorkspaceSeams } from '$shell/workspace/workspace-seams';
import WorkspaceImportDialog from './WorkspaceImportDialog.svelte';
import WorkspaceStarterDialog from './WorkspaceStarterDialog.svelte';
import { starterListUrl } from './starter-packs';

export function installAssetPackDialogs(): () => void {
	return setWorkspaceSeams({
		importAssetPackDialog: WorkspaceImportDialog,
		starterAssetPacksDialog: WorkspaceStarterDialog,
		// Without a list address the gallery could only show an error: a new project is not
		// offered it ("Browse assets" still opens it and says why).
		offerStarterPacks: () => starterListUrl() !== null
	});
}
