/**
 * The asset creation dialogs by kind, for the places that create an asset in passing (the asset
 * picker's "+ Create new …" footer, the map editor's palettes, the assets page). The dialogs
 * register themselves here; a kind without a registered dialog offers no creation.
 *
 * A dialog is shown while `open` is true and resets its form each time it opens. A successful
 * create calls `oncreatedall` (when given) with every id it made and the movement roles chosen, then
 * `oncreated` with the id to select (the character's id in "npc" mode), then `onclose`; "Cancel",
 * Escape and the backdrop call only `onclose`.
 */
import type { Component } from 'svelte';
import { writable, type Readable } from 'svelte/store';
import type { CreatePreset } from './create/create-texts';
import type { RecordTarget } from './create/record-target';

export type CreateDialogKind =
	'animation' | 'npc' | 'image' | 'audio' | 'tileset' | 'autotile' | 'map-object';

export interface CreateDialogProps {
	open: boolean;
	onclose: () => void;
	oncreated: (id: string) => void;
	oncreatedall?: (ids: string[], roles: Record<string, string> | null) => void;
	/** Records are made hidden (they belong to the asset that asked for them). */
	hidden?: boolean;
	/** The animation dialog offers the movement roles for its drafts. */
	showRoles?: boolean;
	/** Tilesets, autotiles and map objects restart the game after creating (default true). */
	restartOnCreate?: boolean;
	/** The tile size asked for (tilesets and autotiles); the active map's when absent. */
	tileSize?: number;
	/** Where the records go (the open story when absent). */
	target?: RecordTarget;
	/** A stored file the dialog opens with, as if just uploaded. */
	preset?: CreatePreset | null;
}

export type CreateDialogComponent = Component<CreateDialogProps>;

const registered = writable<Partial<Record<CreateDialogKind, CreateDialogComponent>>>({});

/** The dialogs registered so far, by kind. */
export const createDialogs: Readable<Partial<Record<CreateDialogKind, CreateDialogComponent>>> = registered;

/** Registers the dialog of a kind; the result takes it out again. */
export function registerCreateDialog(kind: CreateDialogKind, component: CreateDialogComponent): () => void {
	registered.update((all) => ({ ...all, [kind]: component }));
	return () =>
		registered.update((all) => {
			if (all[kind] !== component) return all;
			const rest = { ...all };
			delete rest[kind];
			return rest;
		});
}
