/**
 * Deleting a story event of the active map with an "Undo" offer that puts the same record back at
 * the index it had among the map's events.
 */
import { get } from 'svelte/store';
import { activeMap, mapStoryEvents, type StoryEvent } from '$model';
import { toastStore } from '$shell/toasts/toast-store.svelte';

export interface DeletedStoryEvent {
	event: StoryEvent;
	index: number;
	mapId: string;
}

/** Removes the event from the active map; returns what "Undo" needs, or null when nothing went. */
export function deleteStoryEvent(eventId: string): DeletedStoryEvent | null {
	const mapId = get(activeMap);
	if (!mapId) return null;
	const events = get(mapStoryEvents);
	const index = events.findIndex((event) => event?.id === eventId);
	if (index < 0) return null;
	const event = events[index];
	mapStoryEvents.remove(eventId, mapId);
	return { event, index, mapId };
}

export function restoreStoryEvent(deleted: DeletedStoryEvent): void {
	mapStoryEvents.insertAt(deleted.event, deleted.index, deleted.mapId);
}

/** What the delete confirmation says: the deletion, and the "Undo" the toast after it offers. */
export const deleteStoryEventConfirmText =
	'The event and its actions will be removed. "Undo" in the message that follows puts them back.';

/** Deletes with the toast "Event deleted" and its "Undo". */
export function deleteStoryEventWithUndo(eventId: string): void {
	const deleted = deleteStoryEvent(eventId);
	if (!deleted) return;
	toastStore.add({
		message: 'Event deleted',
		actions: [{ label: 'Undo', onClick: () => restoreStoryEvent(deleted) }]
	});
}
