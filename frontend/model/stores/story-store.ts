import { get, writable } from 'svelte/store';
import { deepCopy, defaultStory, type Story } from '../story';

/**
 * The open story: the single source of truth of the editor and of the running game.
 *
 * Edits usually change the story in place and hand the same object back; a `svelte/store`
 * writable notifies its subscribers on every set of an object, even the same one, so every view
 * sees in-place edits.
 */
export const storyStore = writable<Story>(deepCopy(defaultStory));

/** The story as it is now. */
export function currentStory(): Story {
	return get(storyStore);
}

/**
 * Runs one in-place edit of the current story and notifies subscribers once.
 * An edit that returns false changed nothing, and nobody is notified.
 */
export function editStory(edit: (story: Story) => boolean | void): void {
	const story = get(storyStore);
	if (edit(story) === false) return;
	storyStore.set(story);
}

/** The list under a key of a record, or undefined when it is absent or not a list. */
export function listIn<T>(record: object | null | undefined, key: string): T[] | undefined {
	const value = record ? (record as Record<string, unknown>)[key] : undefined;
	return Array.isArray(value) ? (value as T[]) : undefined;
}

/** The list under a key of a record, made (empty) when it is absent or not a list. */
export function ensureList<T>(record: object, key: string): T[] {
	const holder = record as Record<string, unknown>;
	if (!Array.isArray(holder[key])) holder[key] = [];
	return holder[key] as T[];
}

/** Ids of the records of a list, skipping entries that are not records. */
export function idsOf(list: readonly unknown[] | undefined): string[] {
	const ids: string[] = [];
	for (const entry of list ?? []) {
		const id = (entry as { id?: unknown } | null)?.id;
		if (typeof id === 'string') ids.push(id);
	}
	return ids;
}

export function hasId(entry: unknown, id: string): boolean {
	return typeof entry === 'object' && entry !== null && (entry as { id?: unknown }).id === id;
}
