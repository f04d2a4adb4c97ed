/**
 * Puts the event editor's pages into the editor (the editor's client hooks call this once): the
 * actions side panel and the action page into the map editor's Events tab, and the project's
 * variables page into the workspace.
 */
import { setMapEditorFrameSeams } from '$map-editor/frame/frame-seams';
import { setWorkspaceSeams } from '$shell/workspace/workspace-seams';
import LazyActionPage from './LazyActionPage.svelte';
import LazyActionsSidePanel from './LazyActionsSidePanel.svelte';
import LazyGlobalVariablesPage from './variables/LazyGlobalVariablesPage.svelte';

export function installEventEditorPages(): () => void {
	const restoreFrame = setMapEditorFrameSeams({
		actionPage: LazyActionPage,
		eventsPanel: LazyActionsSidePanel
	});
	const restoreWorkspace = setWorkspaceSeams({ variablesPage: LazyGlobalVariablesPage });
	return () => {
		restoreWorkspace();
		restoreFrame();
	};
}
