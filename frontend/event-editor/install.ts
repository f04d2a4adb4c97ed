/**
 * Connects the action editor's shared state to the rest of the editor: the workspace empties the
 * structural undo history when a project is opened or left, and the map editor's undo and redo
 * controls act on it in the "events" tab; the map scene reads the preview positions set here.
 */
import { setEventUndoTarget } from '$map-editor/undo-target.svelte';
import { installSceneSeams, sceneSeams } from '$runtime/scene-seams';
import { setWorkspaceSeams } from '$shell/workspace/workspace-seams';
import { actionUndoManager } from './action-undo.svelte';
import { editorPreviewPositions } from './preview-positions';

export function installEventEditor(): () => void {
	const restoreSeams = setWorkspaceSeams({ clearActionUndo: () => actionUndoManager.clear() });
	const removeTarget = setEventUndoTarget(actionUndoManager);
	const restoreScene = installSceneSeams({ previews: { ...sceneSeams.previews, editorPreviewPositions } });
	return () => {
		restoreScene();
		removeTarget();
		restoreSeams();
	};
}
