/**
 * Plugs the project plug-ins into the editor: the workspace loads them when a project opens and
 * shows their section, page and trust prompt; a game start waits for a load still running (or a
 * question still open), so the start list already finds the plug-in actions.
 */
import { addGameStartPreparation } from '$runtime/game-seams';
import { setWorkspaceSeams } from '../workspace/workspace-seams';
import PluginDetailsPage from './PluginDetailsPage.svelte';
import PluginNavSection from './PluginNavSection.svelte';
import PluginTrustPrompt from './PluginTrustPrompt.svelte';
import { pluginLoadSettled, reloadProjectPlugins, selectedPlugin } from './plugin-loader';

let installed = false;

export function installProjectPlugins(): void {
	if (installed) return;
	installed = true;
	setWorkspaceSeams({
		pluginNavSection: PluginNavSection,
		pluginDetailsPage: PluginDetailsPage,
		pluginTrustPrompt: PluginTrustPrompt,
		clearSelectedPlugin: () => selectedPlugin.set(null),
		// The workspace goes on at once (autosave, game): a question to the user must not hold it.
		reloadProjectPlugins: async (folder) => {
			reloadProjectPlugins(folder).catch((error) => console.error('Failed to load project plugins:', error));
		}
	});
	addGameStartPreparation(pluginLoadSettled);
}
