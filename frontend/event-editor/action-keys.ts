/**
 * The document-wide keys of the action lists: select all below, copy, cut, paste, undo and redo of
 * reorders and the undo of a paste (in the Events tab), Escape and the arrows. Keys typed into a
 * text field belong to that field.
 */
import { mapEditorState } from '$map-editor/map-editor-state.svelte';
import { isTextEntry } from '$shell/text-entry';
import { actionClipboard } from './action-clipboard.svelte';
import { copyActions, cutActions, moveActionsInList, pasteActions, selectedActions } from './action-commands';
import { locateActionList } from './action-lists';
import { actionSelection } from './action-selection.svelte';
import { actionUndoManager } from './action-undo.svelte';
import { pasteUndoableHere, undoPasteWithToast } from './events-undo-target.svelte';

/** Inputs, text areas, selects and editable content keep their keys. */
export function isTextField(element: EventTarget | null): boolean {
	return isTextEntry(element, { selects: true });
}

function stop(event: KeyboardEvent): void {
	event.preventDefault();
	event.stopImmediatePropagation();
}

function anchorList() {
	const anchor = actionSelection.lastSelectedId;
	return anchor ? locateActionList(anchor) : null;
}

function ids(list: { actions: { id: string }[] }): string[] {
	return list.actions.map((action) => action.id);
}

function step(direction: 'up' | 'down'): void {
	if (actionSelection.size === 1) {
		const [only] = actionSelection.selectedIds;
		const list = locateActionList(only);
		if (!list) return;
		const order = ids(list);
		const next = order[order.indexOf(only) + (direction === 'up' ? -1 : 1)];
		if (next) actionSelection.select(next, 'single', order);
		return;
	}
	const list = anchorList();
	if (!list) return;
	const order = ids(list);
	const indexes = order
		.map((id, index) => (actionSelection.isSelected(id) ? index : -1))
		.filter((index) => index >= 0);
	if (indexes.length === 0) return;
	const target =
		direction === 'up'
			? order[Math.max(0, Math.min(...indexes) - 1)]
			: order[Math.min(order.length - 1, Math.max(...indexes) + 1)];
	actionSelection.select(target, 'single', order);
}

function extend(direction: 'up' | 'down'): void {
	const list = anchorList();
	if (!list) return;
	const order = ids(list);
	const end = actionSelection.focusId ?? actionSelection.lastSelectedId;
	const index = end ? order.indexOf(end) : -1;
	if (index < 0) return;
	const next = order[index + (direction === 'up' ? -1 : 1)];
	if (next) actionSelection.select(next, 'range', order);
}

function move(direction: 'up' | 'down'): void {
	const list = anchorList();
	if (!list) return;
	const selected = ids(list).filter((id) => actionSelection.isSelected(id));
	moveActionsInList(list, selected, direction);
}

export function handleActionKeydown(event: KeyboardEvent): void {
	if (isTextField(document.activeElement) || isTextField(event.target)) return;
	const command = event.ctrlKey || event.metaKey;
	const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
	const hasSelection = actionSelection.size > 0;
	const eventsTab = mapEditorState.mapEditorTab === 'events';

	if (command && key === 'a' && hasSelection) {
		event.preventDefault();
		const list = anchorList();
		const order = list ? ids(list) : [];
		if (order.length > 0) actionSelection.select(order[order.length - 1], 'range', order);
		return;
	}
	if (command && key === 'c' && hasSelection) {
		event.preventDefault();
		copyActions(selectedActions());
		return;
	}
	if (command && key === 'x' && hasSelection) {
		event.preventDefault();
		cutActions(selectedActions(), { toast: false });
		return;
	}
	if (command && key === 'v' && actionClipboard.items.length > 0) {
		event.preventDefault();
		const anchor = actionSelection.lastSelectedId;
		const list = anchorList();
		if (anchor && list) pasteActions(anchor, 'after', list, '1 action pasted');
		return;
	}
	if (command && key === 'z' && event.shiftKey && eventsTab && actionUndoManager.canRedo) {
		stop(event);
		actionUndoManager.redo();
		return;
	}
	if (event.ctrlKey && key === 'y' && eventsTab && actionUndoManager.canRedo) {
		stop(event);
		actionUndoManager.redo();
		return;
	}
	if (command && key === 'z' && !event.shiftKey && eventsTab && actionUndoManager.canUndo) {
		stop(event);
		actionUndoManager.undo();
		return;
	}
	// A paste is taken back from the Events tab of the map it was made on; in the Map tab the key
	// belongs to the map's own history.
	if (command && key === 'z' && !event.shiftKey && eventsTab && pasteUndoableHere()) {
		stop(event);
		undoPasteWithToast();
		return;
	}
	if (key === 'Escape') {
		actionSelection.clear();
		actionClipboard.clearCut();
		return;
	}
	if ((key === 'ArrowUp' || key === 'ArrowDown') && hasSelection) {
		event.preventDefault();
		const direction = key === 'ArrowUp' ? 'up' : 'down';
		if (event.shiftKey) extend(direction);
		else if (event.altKey) move(direction);
		else step(direction);
	}
}

/** A press outside the rows and the row menu clears the selection. */
export function handleActionPointerDown(event: PointerEvent): void {
	if (actionSelection.size === 0) return;
	const target = event.target instanceof Element ? event.target : null;
	if (target?.closest('.drag-item, [data-action-context-menu]')) return;
	actionSelection.clear();
}
