/**
 * Connects the action editor's shared state to the rest of the editor: the workspace empties the
 * structural undo history when a project is opened or left, and the map editor's undo and redo
 * controls act on it in the "events" tab. The parameter form gets the dialogue script editor.
 */
import { setEventUndoTarget } from '$map-editor/undo-target.svelte';
import { setWorkspaceSeams } from '$shell/workspace/workspace-seams';
import { actionUndoManager } from './action-undo.svelte';
import { registerDialogueScriptEditor } from './dialogue-script/register';

export function installEventEditor(): () => void {
	const restoreSeams = setWorkspaceSeams({ clearActionUndo: () => actionUndoManager.clear() });
	const removeTarget = setEventUndoTarget(actionUndoManager);
	const removeScriptEditor = registerDialogueScriptEditor();
	return () => {
		removeScriptEditor();
		removeTarget();
		restoreSeams();
	};
}
