/**
 * Deleting one action of the active map with an "Undo" offer. The undo puts the same record back
 * where it stood in its list, on the map it was deleted from; a choices action gets the hidden
 * events of its choices back as well.
 */
import { get } from 'svelte/store';
import {
	activeMap,
	editStory,
	isConditionalAction,
	mapActions,
	type ActionEntry,
	type Choice,
	type StoryEvent
} from '$model';
import { toastStore } from '$shell/toasts/toast-store.svelte';
import { locateActionList, resolveActionList } from './action-lists';

export interface DeletedAction {
	action: ActionEntry;
	mapId: string;
	storyEventId: string;
	conditionalId: string;
	/** The id of the action that preceded it in its list, or null when it was first. */
	previousId: string | null;
	/** The hidden events of a choices action, with where each stood in the map's events. */
	hiddenEvents: { event: StoryEvent; index: number }[];
}

function hiddenEventsOf(action: ActionEntry, events: StoryEvent[]): DeletedAction['hiddenEvents'] {
	if (action.type !== 'choicesAction') return [];
	const choices = Array.isArray(action.choices) ? (action.choices as Choice[]) : [];
	const ids = new Set(choices.map((choice) => choice?.storyEventId).filter(Boolean));
	return events.map((event, index) => ({ event, index })).filter(({ event }) => ids.has(event?.id));
}

/** Removes an action of the active map; returns what is needed to put it back, or null. */
export function deleteAction(actionId: string): DeletedAction | null {
	const mapId = get(activeMap);
	const located = mapId ? locateActionList(actionId) : null;
	if (!mapId || !located) return null;
	const index = located.actions.findIndex((entry) => entry?.id === actionId);
	const action = located.actions[index];
	let hiddenEvents: DeletedAction['hiddenEvents'] = [];
	editStory((story) => {
		const events = story.maps.find((map) => map?.id === mapId)?.storyEvents;
		hiddenEvents = hiddenEventsOf(action, Array.isArray(events) ? events : []);
		return false;
	});
	mapActions.removeAction(actionId, located.storyEventId, located.conditionalId);
	return {
		action,
		mapId,
		storyEventId: located.storyEventId,
		conditionalId: located.conditionalId,
		previousId: index > 0 ? located.actions[index - 1].id : null,
		hiddenEvents
	};
}

/** Puts a deleted action (and its hidden events) back on its map. */
export function restoreDeletedAction(deleted: DeletedAction): void {
	editStory(
		(story) => {
			const map = story.maps.find((entry) => entry?.id === deleted.mapId);
			const list = resolveActionList(deleted.storyEventId, deleted.conditionalId, map);
			if (!map || !list) {
				console.warn('[event-editor] the list of the deleted action is gone');
				return false;
			}
			if (!Array.isArray(map.storyEvents)) map.storyEvents = [];
			for (const { event, index } of deleted.hiddenEvents) {
				if (!map.storyEvents.some((entry) => entry?.id === event.id)) map.storyEvents.splice(index, 0, event);
			}
			const after =
				deleted.previousId === null ? -1 : list.findIndex((entry) => entry?.id === deleted.previousId);
			list.splice(after + 1, 0, deleted.action);
		},
		{ maps: [deleted.mapId] }
	);
}

/** What the delete confirmation says: the deletion, and the "Undo" the toast after it offers. */
export const deleteActionConfirmText =
	'The action will be removed from its list. "Undo" in the message that follows puts it back.';
export const deleteConditionalConfirmText =
	'The conditional and every action inside it will be removed. "Undo" in the message that follows puts them back.';

/** Deletes with the toast "Action deleted" (or "Conditional deleted") and its "Undo". */
export function deleteActionWithUndo(actionId: string): void {
	const deleted = deleteAction(actionId);
	if (!deleted) return;
	toastStore.add({
		message: isConditionalAction(deleted.action) ? 'Conditional deleted' : 'Action deleted',
		actions: [{ label: 'Undo', onClick: () => restoreDeletedAction(deleted) }]
	});
}
