/**
 * Connects the action editor's shared state to the rest of the editor: the workspace empties the
 * structural undo history when a project is opened or left, and the map editor's undo and redo
 * controls act on it (and on the last paste of the map on screen) in the "events" tab; the map
 * scene reads the preview positions set here and replays a map's start list through the position
 * simulator.
 */
import { setEventUndoTarget } from '$map-editor/undo-target.svelte';
import { installSceneSeams } from '$runtime/scene-seams';
import { setWorkspaceSeams } from '$shell/workspace/workspace-seams';
import { actionUndoManager } from './action-undo.svelte';
import { eventsUndoTarget } from './events-undo-target.svelte';
import type { BreadcrumbPath } from './breadcrumb-path';
import {
	editorPreviewPositions,
	previewPositionBeforeAction,
	previewPositionsForMap
} from './preview-positions';

function asTrail(value: unknown): BreadcrumbPath | null {
	const trail = value as BreadcrumbPath | null | undefined;
	return trail && typeof trail === 'object' && trail.source && Array.isArray(trail.segments) ? trail : null;
}

export function installEventEditor(): () => void {
	const restoreSeams = setWorkspaceSeams({ clearActionUndo: () => actionUndoManager.clear() });
	const removeTarget = setEventUndoTarget(eventsUndoTarget);
	const restoreScene = installSceneSeams({
		previews: {
			editorPreviewPositions,
			previewPositionsForMap,
			previewPositionBeforeAction: (trail, startList, storyEvents, actionId, conditionalId, npcId) =>
				previewPositionBeforeAction(asTrail(trail), startList, storyEvents, actionId, conditionalId, npcId)
		}
	});
	return () => {
		restoreScene();
		removeTarget();
		restoreSeams();
	};
}
