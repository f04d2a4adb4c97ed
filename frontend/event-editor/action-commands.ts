/** Commands shared by the keys and the row menu: copy, cut, paste and move with their toasts. */
import { get } from 'svelte/store';
import { activeMap, type ActionEntry } from '$model';
import { toastStore } from '$shell/toasts/toast-store.svelte';
import { actionClipboard, type PastePosition } from './action-clipboard.svelte';
import {
	findMapAction,
	fitsNestingLimit,
	moveSelectedActions,
	nestingLimitText,
	snapshotActionList,
	type ActionListAddress,
	type MoveDirection
} from './action-lists';
import { actionSelection } from './action-selection.svelte';
import { actionUndoManager } from './action-undo.svelte';

const plural = (count: number, one: string, many: string) => (count === 1 ? one : `${count} ${many}`);

/** The selected actions in selection order, looked up among all actions of the active map. */
export function selectedActions(): ActionEntry[] {
	const found: ActionEntry[] = [];
	for (const id of actionSelection.selectedIds) {
		const action = findMapAction(id);
		if (action) found.push(action);
	}
	return found;
}

export function copyActions(actions: ActionEntry[]): void {
	if (actions.length === 0) return;
	actionClipboard.copy(actions);
	toastStore.add({ message: plural(actions.length, 'Action copied', 'actions copied') });
}

export function cutActions(actions: ActionEntry[], { toast }: { toast: boolean }): void {
	if (actions.length === 0) return;
	actionClipboard.cut(actions);
	if (toast) toastStore.add({ message: plural(actions.length, 'Action cut', 'actions cut') });
}

/** Pastes and offers "Undo"; `singular` is the toast for one action. */
export function pasteActions(
	targetId: string,
	position: PastePosition,
	address: ActionListAddress,
	singular: string
): boolean {
	if (!fitsNestingLimit(address.storyEventId, address.conditionalId, actionClipboard.items)) {
		toastStore.add({ message: nestingLimitText });
		return false;
	}
	const result = actionClipboard.paste(targetId, position, address.storyEventId, address.conditionalId);
	if (!result) return false;
	toastStore.add({
		message: plural(result.count, singular, 'actions pasted'),
		actions: [{ label: 'Undo', onClick: () => actionClipboard.undoPaste() }]
	});
	return true;
}

/** Moves the given ids of one list one place and records it; false when nothing moved. */
export function moveActionsInList(
	address: ActionListAddress,
	ids: Iterable<string>,
	direction: MoveDirection
): boolean {
	const actions = snapshotActionList(address.storyEventId, address.conditionalId);
	const moved = moveSelectedActions(actions, [...ids], direction);
	if (!moved) return false;
	actionUndoManager.commitAndApply({ ...address, actions, mapId: get(activeMap) ?? undefined }, moved);
	return true;
}
