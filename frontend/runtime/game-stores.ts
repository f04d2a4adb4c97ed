import { derived, writable } from 'svelte/store';
import { activeMapObj, isConditionalAction, type Action } from '$model';

/**
 * Counts game restarts, scene resets and stopped action lists; editor views watch it and read
 * game state again when it changes.
 */
export const storyRestartListener = writable(0);

export function bumpStoryRestartListener(): void {
	storyRestartListener.update((count) => count + 1);
}

/**
 * Counts map scenes that finished creating; views of what a scene holds (its editor tools and
 * their history) read it again when it changes — also after the first start of a game.
 */
export const mapScenesCreated = writable(0);

/** The action open in the event editor, which the map scene previews in the editor mode. */
export interface EditorActionContext {
	action: Action;
	conditionalId?: string;
	/** The trail the action was opened through (the event editor's breadcrumb path), or null. */
	breadcrumbPath?: unknown;
}

export const editorActionContext = writable<EditorActionContext | null>(null);

/** The non-conditional entries of the active map's initial actions. */
export const activeMapInitialActions = derived(activeMapObj, (map) =>
	(map?.initialActions ?? []).filter((entry): entry is Action => !isConditionalAction(entry))
);
