/**
 * The editor the asset detail page shows for each category. Each editor is registered with the
 * name of the prop that takes the record (bound, edited in place) and any fixed props; a category
 * without an editor shows the record's thumbnail and name only. The character editors register
 * theirs the same way.
 */
import type { Component } from 'svelte';
import { writable, type Readable } from 'svelte/store';
import type { AssetCategory } from '../registry';

/** The names an editor's record prop may have (the page binds each by name). */
export type DetailRecordProp =
	| 'record'
	| 'image'
	| 'audio'
	| 'animation'
	| 'tileset'
	| 'autotile'
	| 'terrain'
	| 'mapObject'
	| 'player'
	| 'character'
	| 'npc'
	| 'layout';

export interface DetailEditor {
	// eslint-disable-next-line @typescript-eslint/no-explicit-any
	component: Component<any>;
	/** The prop that takes the record. */
	recordProp: DetailRecordProp;
	/** Props given as they are (a layout flag, say). */
	props?: Record<string, unknown>;
}

const editors = writable<Partial<Record<AssetCategory, DetailEditor>>>({});

export const detailEditors: Readable<Partial<Record<AssetCategory, DetailEditor>>> = editors;

/** Registers the editor of a category; the result takes it out again. */
export function registerDetailEditor(category: AssetCategory, editor: DetailEditor): () => void {
	editors.update((all) => ({ ...all, [category]: editor }));
	return () =>
		editors.update((all) => {
			if (all[category] !== editor) return all;
			const rest = { ...all };
			delete rest[category];
			return rest;
		});
}
