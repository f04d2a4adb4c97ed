/** The maker's first step: the workspace's project, or a new empty one written there. */
import {
	ensureMakerWorkspace,
	readMakerWorkspaceManifest,
	saveMakerWorkspaceManifest
} from '../workspace/maker-workspace';
import type { MakerProjectState } from './maker-project.svelte';

/**
 * Loads the workspace's `pack.json` into `state`; without one, starts an empty project and writes
 * it. A damaged file or another format version throws (the maker then shows why it cannot start).
 */
export async function loadMakerProject(state: MakerProjectState): Promise<void> {
	await ensureMakerWorkspace();
	const manifest = await readMakerWorkspaceManifest();
	if (manifest !== null) {
		state.applyManifest(manifest);
		return;
	}
	state.resetProject();
	await saveMakerWorkspaceManifest(state.toManifest());
}
