/**
 * The structural undo history of the action lists: reorders of the selection (keys, row menu) and
 * drag and drop. Adding, deleting, pasting and parameter edits are not recorded here.
 */
import { get } from 'svelte/store';
import { activeMap, currentStory, mapActions, type ActionEntry } from '$model';
import { resolveActionList, sameActionIdOrder, type ActionListSnapshot } from './action-lists';

export interface ActionUndoEntry {
	before: ActionListSnapshot;
	after: ActionListSnapshot;
}

function liveList(snapshot: ActionListSnapshot): ActionEntry[] {
	const map = currentStory().maps?.find((entry) => entry?.id === snapshot.mapId);
	return resolveActionList(snapshot.storyEventId, snapshot.conditionalId, map) ?? [];
}

/**
 * The order of `snapshot` laid over the records the list holds now, so edits made since the entry
 * was recorded are kept; records added since stay, at the end.
 */
function reorderedOverCurrent(snapshot: ActionListSnapshot): ActionEntry[] {
	const current = liveList(snapshot);
	const byId = new Map(current.map((action) => [action?.id, action]));
	const ordered = snapshot.actions.map((action) => byId.get(action?.id) ?? action);
	const wanted = new Set(snapshot.actions.map((action) => action?.id));
	return [...ordered, ...current.filter((action) => !wanted.has(action?.id))];
}

function write(snapshot: ActionListSnapshot, actions: ActionEntry[]): void {
	mapActions.setActions(actions, snapshot.storyEventId, snapshot.conditionalId, snapshot.mapId || undefined);
}

export class ActionUndoManager {
	undoStack: ActionUndoEntry[] = [];
	redoStack: ActionUndoEntry[] = [];
	canUndo = $state(false);
	canRedo = $state(false);

	/** Records a change of one list's order; an unchanged order records nothing. */
	commit(before: ActionListSnapshot, newActions: readonly ActionEntry[]): void {
		if (sameActionIdOrder(before.actions, newActions)) return;
		const mapId = before.mapId || get(activeMap) || '';
		const address = { storyEventId: before.storyEventId, conditionalId: before.conditionalId, mapId };
		this.undoStack.push({
			before: { ...address, actions: [...before.actions] },
			after: { ...address, actions: [...newActions] }
		});
		this.redoStack = [];
		this.syncState();
	}

	/** `commit`, then writes the new list (even when nothing was recorded). */
	commitAndApply(before: ActionListSnapshot, newActions: readonly ActionEntry[]): void {
		this.commit(before, newActions);
		const mapId = before.mapId || get(activeMap) || '';
		write({ ...before, mapId }, [...newActions]);
	}

	undo(): boolean {
		const entry = this.undoStack.pop();
		if (!entry) return false;
		write(entry.before, reorderedOverCurrent(entry.before));
		this.redoStack.push(entry);
		this.syncState();
		return true;
	}

	redo(): boolean {
		const entry = this.redoStack.pop();
		if (!entry) return false;
		write(entry.after, reorderedOverCurrent(entry.after));
		this.undoStack.push(entry);
		this.syncState();
		return true;
	}

	clear(): void {
		this.undoStack = [];
		this.redoStack = [];
		this.syncState();
	}

	syncState(): void {
		this.canUndo = this.undoStack.length > 0;
		this.canRedo = this.redoStack.length > 0;
	}
}

export const actionUndoManager = new ActionUndoManager();
