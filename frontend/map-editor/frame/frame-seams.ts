/**
 * What the map editor's frame shows that other parts of the editor provide: the collision
 * visibility switch (the map editor's own by default), the Events tab's pages, the asset creation dialogs and the story's map-object
 * categories. Each starts empty (nothing is shown) until its owner registers it with
 * `setMapEditorFrameSeams`.
 */
import type { Component } from 'svelte';
import { readable, type Readable } from 'svelte/store';
import CollisionVisibilityToggle from '../CollisionVisibilityToggle.svelte';

/** Props of a creation dialog; `oncreated` gets the new record's id. */
export interface CreateAssetDialogProps {
	open: boolean;
	onclose: () => void;
	oncreated: (id: string) => void;
	/** The tile size the palette asks for (tilesets and autotiles). */
	tileSize?: number;
}

export interface MapEditorFrameSeams {
	collisionVisibilityToggle: Component | null;
	/** The Events tab while the route names no action: the active map's event list. */
	eventsPanel: Component<{ mapId: string }> | null;
	/** The Events tab while the route names an action. */
	actionPage: Component<{ mapId: string; actionId: string }> | null;
	createTilesetDialog: Component<CreateAssetDialogProps> | null;
	createAutotileDialog: Component<CreateAssetDialogProps> | null;
	createMapObjectDialog: Component<CreateAssetDialogProps> | null;
	/** Map-object categories of the story, for the palette's filter. */
	storyCategories: Readable<readonly string[]>;
}

const empty = (): MapEditorFrameSeams => ({
	// The map editor's own switch; kept replaceable like the rest.
	collisionVisibilityToggle: CollisionVisibilityToggle,
	eventsPanel: null,
	actionPage: null,
	createTilesetDialog: null,
	createAutotileDialog: null,
	createMapObjectDialog: null,
	storyCategories: readable([])
});

export const mapEditorFrameSeams: MapEditorFrameSeams = empty();

/** Plugs parts in; the result puts back what was there before. */
export function setMapEditorFrameSeams(seams: Partial<MapEditorFrameSeams>): () => void {
	const before = { ...mapEditorFrameSeams };
	Object.assign(mapEditorFrameSeams, seams);
	return () => {
		Object.assign(mapEditorFrameSeams, before);
	};
}
