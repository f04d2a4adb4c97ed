/**
 * What the actions side panel keeps for the life of the page: the open tab, the events library's
 * search text and the story events whose cards are folded (shared by every card).
 */
import { writable } from 'svelte/store';

export type EditActionsTab = 'on-start' | 'events-library' | 'variables';

export const editActionsTab = writable<EditActionsTab>('on-start');

export const storyEventsSearchQuery = writable('');

export const collapsedStoryEventIds = writable<string[]>([]);

/** Folds the event's card when it is open, opens it when it is folded. */
export function toggleStoryEventCollapsed(eventId: string): void {
	collapsedStoryEventIds.update((ids) =>
		ids.includes(eventId) ? ids.filter((id) => id !== eventId) : [...ids, eventId]
	);
}
