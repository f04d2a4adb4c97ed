/**
 * What the dialogue layout editor's "Sounds" tab shows: the sound-profile list and editor of the
 * characters' editors, with the layout as owner. Until they register here the tab lists the
 * layout's profiles by name.
 */
import type { Component } from 'svelte';
import { writable, type Readable } from 'svelte/store';
import type { DialogueLayout } from '$model';

export interface LayoutSoundsProps {
	/** The layout being edited; profiles are edited in place. */
	layout: DialogueLayout;
}

export interface LayoutEditorSeams {
	dialogueSounds: Component<LayoutSoundsProps> | null;
}

const seams = writable<LayoutEditorSeams>({ dialogueSounds: null });

export const layoutEditorSeams: Readable<LayoutEditorSeams> = seams;

/** Plugs parts in; the result puts back what was there before. */
export function setLayoutEditorSeams(parts: Partial<LayoutEditorSeams>): () => void {
	let before: LayoutEditorSeams = { dialogueSounds: null };
	seams.update((current) => {
		before = current;
		return { ...current, ...parts };
	});
	return () => seams.set(before);
}
