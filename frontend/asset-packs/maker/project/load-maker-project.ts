/** The maker's first step: the workspace's project, or a new empty one written there. */
import {
	ensureMakerWorkspace,
	readMakerWorkspaceManifest,
	saveMakerWorkspaceManifest
} from '../workspace/maker-workspace';
import type { MakerProjectState } from './maker-project.svelte';
import { forgetUnsavedManifest, unsavedManifest } from './unsaved-manifest';

/**
 * Loads the workspace's `pack.json` into `state` (or the change the last visit could not write);
 * without one, starts an empty project and writes it. A damaged file or another format version throws (the maker then shows why it cannot start).
 */
export async function loadMakerProject(state: MakerProjectState): Promise<void> {
	await ensureMakerWorkspace();
	const unsaved = unsavedManifest();
	if (unsaved !== null) {
		// The last visit ended before its last change reached the workspace.
		try {
			state.applyManifest(unsaved);
			await saveMakerWorkspaceManifest(state.toManifest());
			forgetUnsavedManifest();
			return;
		} catch (error) {
			console.warn('[asset-packs] The unsaved pack could not be restored:', error);
			forgetUnsavedManifest();
		}
	}
	const manifest = await readMakerWorkspaceManifest();
	if (manifest !== null) {
		state.applyManifest(manifest);
		return;
	}
	state.resetProject();
	await saveMakerWorkspaceManifest(state.toManifest());
}
