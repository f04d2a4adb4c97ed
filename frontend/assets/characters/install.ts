/**
 * Shows the player and NPC editors on the project's assets route (its "player" and "npcs"
 * categories) while no other assets page is registered. The editor's client hooks call it once.
 */
import { setWorkspaceSeams, workspaceSeams } from '$shell/workspace/workspace-seams';
import CharacterAssetsPage from './CharacterAssetsPage.svelte';

export function installCharacterEditors(): () => void {
	if (workspaceSeams.projectAssetsPage) return () => {};
	return setWorkspaceSeams({ projectAssetsPage: CharacterAssetsPage });
}
