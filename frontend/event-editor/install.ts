/**
 * Connects the action editor to the rest of the editor: the workspace empties the structural undo
 * history when a project is opened or left, and the map editor's undo and redo controls act on it
 * in the "events" tab; the rows get the action picker and the add buttons; the Events tab shows
 * the start list and the action pages; the map scene reads the preview positions set here.
 */
import { setMapEditorFrameSeams } from '$map-editor/frame/frame-seams';
import { setEventUndoTarget } from '$map-editor/undo-target.svelte';
import { installSceneSeams, sceneSeams } from '$runtime/scene-seams';
import { setWorkspaceSeams } from '$shell/workspace/workspace-seams';
import ActionPage from './ActionPage.svelte';
import { actionUndoManager } from './action-undo.svelte';
import AddActionButtons from './AddActionButtons.svelte';
import { editorPreviewPositions } from './preview-positions';
import { setActionRowSeams } from './row-seams';
import RowActionPicker from './RowActionPicker.svelte';
import StartListPanel from './StartListPanel.svelte';

export function installEventEditor(): () => void {
	const restoreSeams = setWorkspaceSeams({ clearActionUndo: () => actionUndoManager.clear() });
	const removeTarget = setEventUndoTarget(actionUndoManager);
	const restoreRows = setActionRowSeams({ actionPicker: RowActionPicker, addButtons: AddActionButtons });
	const restoreFrame = setMapEditorFrameSeams({ actionPage: ActionPage, eventsPanel: StartListPanel });
	const restoreScene = installSceneSeams({ previews: { ...sceneSeams.previews, editorPreviewPositions } });
	return () => {
		restoreScene();
		restoreFrame();
		restoreRows();
		removeTarget();
		restoreSeams();
	};
}
