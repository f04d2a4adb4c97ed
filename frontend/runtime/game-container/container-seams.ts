/**
 * What the game container takes from the editors around it. The runtime never imports the
 * editors: the map editor and the save/load panel plug in here with `installContainerSeams`. Each
 * default does nothing (no pointer picking, zoom 1, no save/load panel). (Every map scene's tool
 * follows the map editor's `mapTool` through the map editor's own followers.)
 */
import type { Component } from 'svelte';
import { readable, type Readable } from 'svelte/store';

export interface SaveLoadPanelProps {
	/** The panel's heading. */
	title?: string;
	/** Shows a "Back" link that calls this. */
	onback?: () => void;
	/** Called before a save is loaded (the menu closes and the game resumes). */
	onclose?: () => void;
}

export interface ContainerSeams {
	/** True while the editor picks a position or an area on the map (the game shows a crosshair). */
	pickingOnMap: Readable<boolean>;
	/** The editor's map zoom, as a factor. */
	mapZoom: Readable<number>;
	/** The save and load panel of the in-game menu; null until the save system provides one. */
	saveLoadPanel: Component<SaveLoadPanelProps> | null;
}

export const defaultContainerSeams: Readonly<ContainerSeams> = Object.freeze({
	pickingOnMap: readable(false),
	mapZoom: readable(1),
	saveLoadPanel: null
});

export const containerSeams: ContainerSeams = { ...defaultContainerSeams };

/** Plugs collaborators in; the result puts back the ones that were there before. */
export function installContainerSeams(seams: Partial<ContainerSeams>): () => void {
	const before = { ...containerSeams };
	Object.assign(containerSeams, seams);
	return () => {
		Object.assign(containerSeams, before);
	};
}
