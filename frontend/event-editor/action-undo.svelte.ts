/**
 * The structural undo history of the action lists: reorders of the selection (keys, row menu) and
 * drag and drop. Adding, deleting, pasting and parameter edits are not recorded here.
 */
import { get } from 'svelte/store';
import { activeMap, mapActions, type ActionEntry } from '$model';
import { liveActionList, sameActionIdOrder, type ActionListSnapshot } from './action-lists';
import { orderOverCurrent } from './list-merge';

export interface ActionUndoEntry {
	before: ActionListSnapshot;
	after: ActionListSnapshot;
}

function liveList(snapshot: ActionListSnapshot): ActionEntry[] {
	// An entry without a map names the map of no list (its map id is always set when recorded).
	return snapshot.mapId ? liveActionList(snapshot) : [];
}

function write(snapshot: ActionListSnapshot, actions: ActionEntry[]): void {
	mapActions.setActions(actions, snapshot.storyEventId, snapshot.conditionalId, snapshot.mapId || undefined);
}

function shownMapId(): string {
	return get(activeMap) || '';
}

/** The index of the newest entry of the map, or -1. */
function lastOfMap(stack: readonly ActionUndoEntry[], mapId: string): number {
	for (let i = stack.length - 1; i >= 0; i--) if (stack[i].before.mapId === mapId) return i;
	return -1;
}

/**
 * The history of list orders. Each entry belongs to the map of its list: undo and redo reach only
 * the entries of the map on screen, and lay the recorded order over what the list holds now
 * (`orderOverCurrent`), so actions deleted since stay deleted, actions added since keep their
 * places and parameter edits stay.
 */
export class ActionUndoManager {
	undoStack: ActionUndoEntry[] = [];
	redoStack: ActionUndoEntry[] = [];
	canUndo = $state(false);
	canRedo = $state(false);

	constructor() {
		// The flags follow the map on screen.
		activeMap.subscribe(() => this.syncState());
	}

	/** Records a change of one list's order; an unchanged order records nothing. */
	commit(before: ActionListSnapshot, newActions: readonly ActionEntry[]): void {
		if (sameActionIdOrder(before.actions, newActions)) return;
		const mapId = before.mapId || shownMapId();
		const address = { storyEventId: before.storyEventId, conditionalId: before.conditionalId, mapId };
		this.undoStack.push({
			before: { ...address, actions: [...before.actions] },
			after: { ...address, actions: [...newActions] }
		});
		// A new step on a map ends that map's redo; other maps keep theirs.
		this.redoStack = this.redoStack.filter((entry) => entry.before.mapId !== mapId);
		this.syncState();
	}

	/** `commit`, then writes the new list (even when nothing was recorded). */
	commitAndApply(before: ActionListSnapshot, newActions: readonly ActionEntry[]): void {
		this.commit(before, newActions);
		const mapId = before.mapId || shownMapId();
		write({ ...before, mapId }, [...newActions]);
	}

	/** Undoes the newest step of the map on screen; false when it has none. */
	undo(): boolean {
		const index = lastOfMap(this.undoStack, shownMapId());
		if (index < 0) return false;
		const [entry] = this.undoStack.splice(index, 1);
		write(entry.before, orderOverCurrent(entry.before.actions, liveList(entry.before)));
		this.redoStack.push(entry);
		this.syncState();
		return true;
	}

	/** Redoes the newest undone step of the map on screen; false when it has none. */
	redo(): boolean {
		const index = lastOfMap(this.redoStack, shownMapId());
		if (index < 0) return false;
		const [entry] = this.redoStack.splice(index, 1);
		write(entry.after, orderOverCurrent(entry.after.actions, liveList(entry.after)));
		this.undoStack.push(entry);
		this.syncState();
		return true;
	}

	clear(): void {
		this.undoStack = [];
		this.redoStack = [];
		this.syncState();
	}

	/** Recomputes the flags for the map on screen. */
	syncState(): void {
		const mapId = shownMapId();
		this.canUndo = lastOfMap(this.undoStack, mapId) >= 0;
		this.canRedo = lastOfMap(this.redoStack, mapId) >= 0;
	}
}

export const actionUndoManager = new ActionUndoManager();
