/**
 * What the undo and redo controls act on in the Events tab: the reorders of the lists of the map on
 * screen, then the last paste made on that map (as Ctrl+Z does there). The Map tab's controls act
 * on the map's own history.
 */
import { activeMap } from '$model';
import type { UndoTarget } from '$map-editor/undo-target.svelte';
import { toastStore } from '$shell/toasts/toast-store.svelte';
import { actionClipboard } from './action-clipboard.svelte';
import { actionUndoManager } from './action-undo.svelte';

/** The id of the map on screen, as state the controls follow ("" without one). */
const shown = $state({ mapId: '' });
activeMap.subscribe((id) => (shown.mapId = id ?? ''));

/** The last paste can be taken back here: it was made on the map on screen. */
export function pasteUndoableHere(): boolean {
	const pasted = actionClipboard.lastPasteSnapshot;
	return !!pasted && (pasted.mapId ?? '') === shown.mapId;
}

/** Takes the last paste back, with its line to the user. */
export function undoPasteWithToast(): void {
	actionClipboard.undoPaste();
	toastStore.add({ message: 'Paste undone' });
}

export const eventsUndoTarget: UndoTarget = {
	get canUndo() {
		return actionUndoManager.canUndo || pasteUndoableHere();
	},
	get canRedo() {
		return actionUndoManager.canRedo;
	},
	undo() {
		if (actionUndoManager.canUndo) actionUndoManager.undo();
		else if (pasteUndoableHere()) undoPasteWithToast();
	},
	redo() {
		actionUndoManager.redo();
	}
};
