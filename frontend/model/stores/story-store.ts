import { get, writable, type Writable } from 'svelte/store';
import { deepCopy, defaultStory, type Story } from '../story';

/**
 * Which map records an edit changed in place: the ids in `maps` (none when it changed no map
 * record, for example one that only adds, removes or reorders maps). An edit without a scope may
 * have changed any of them.
 */
export interface StoryEditScope {
	maps: readonly string[];
}

/** The scope of an edit that changes no map record in place. */
export const noMapRecordChanged: StoryEditScope = Object.freeze({ maps: Object.freeze([]) });

// Change tracking for writers that keep each map's serialised form between saves: every
// notified change counts one revision, and records when map records may have changed.
let revision = 0;
let anyMapChangedAt = 0;
const mapChangedAt = new WeakMap<object, number>();
const backing = writable<Story>(deepCopy(defaultStory));
let openStory: Story | undefined;
backing.subscribe((story) => (openStory = story));

function noteChange(story: unknown, scope?: StoryEditScope): void {
	revision++;
	if (!scope) {
		anyMapChangedAt = revision;
		return;
	}
	if (scope.maps.length === 0) return;
	for (const map of listIn<object>(story as object, 'maps') ?? []) {
		const id = (map as { id?: unknown } | null)?.id;
		if (typeof id === 'string' && scope.maps.includes(id)) mapChangedAt.set(map, revision);
	}
}

/**
 * The open story: the single source of truth of the editor and of the running game.
 *
 * Edits usually change the story in place and hand the same object back; a `svelte/store`
 * writable notifies its subscribers on every set of an object, even the same one, so every view
 * sees in-place edits. A set or update outside `editStory` may have changed anything.
 */
export const storyStore: Writable<Story> = {
	subscribe: backing.subscribe,
	set(story) {
		noteChange(story);
		backing.set(story);
	},
	update(updater) {
		backing.update((story) => {
			const next = updater(story);
			noteChange(next);
			return next;
		});
	}
};

/** The story as it is now. */
export function currentStory(): Story {
	return get(storyStore);
}

/**
 * Runs one in-place edit of the current story and notifies subscribers once.
 * An edit that returns false changed nothing, and nobody is notified. An edit that changes map
 * records only of known maps names them in `scope` (see `mapRecordRevision`).
 */
export function editStory(edit: (story: Story) => boolean | void, scope?: StoryEditScope): void {
	const story = get(storyStore);
	if (edit(story) === false) return;
	noteChange(story, scope);
	backing.set(story);
}

/** Counts every change of the open story (each set, update and edit). */
export function storyRevision(): number {
	return revision;
}

/**
 * The revision after which `map` has not changed: a copy of the record taken at a revision at
 * least this high still holds. Null when `maps` is not the open story's map list (a record outside
 * it is never tracked).
 */
export function mapRecordRevision(maps: unknown, map: object): number | null {
	if (maps !== (openStory as { maps?: unknown } | undefined)?.maps) return null;
	return Math.max(anyMapChangedAt, mapChangedAt.get(map) ?? 0);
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
