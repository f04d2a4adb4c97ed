/**
 * Plugs the pack dialogs into the workspace: "Import pack" and handed-over packs open the import
 * dialog, "Browse assets" and a new project's first opening the starter packs.
 */
import { setWorkspaceSeams } from '$shell/workspace/workspace-seams';
import WorkspaceImportDialog from './WorkspaceImportDialog.svelte';
import WorkspaceStarterDialog from './WorkspaceStarterDialog.svelte';

export function installAssetPackDialogs(): () => void {
	return setWorkspaceSeams({
		importAssetPackDialog: WorkspaceImportDialog,
		starterAssetPacksDialog: WorkspaceStarterDialog
	});
}
