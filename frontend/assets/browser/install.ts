/**
 * Plugs the project assets page into the workspace (the Project tab's asset categories and every
 * "…/project-assets/<category>" address). The editor's client hooks call it once.
 */
import { setWorkspaceSeams } from '$shell/workspace/workspace-seams';
import LazyProjectAssetsPage from './LazyProjectAssetsPage.svelte';

export function installAssetsPage(): () => void {
	return setWorkspaceSeams({ projectAssetsPage: LazyProjectAssetsPage });
}
