/**
 * The map editor as the editor's boot plugs it in: the seams are installed at once, but the map
 * editor's code (with the game framework it needs) loads only when a game starts, so pages that
 * never start a game never load it. Until it has loaded the seams answer as the runtime's
 * defaults do. A page that installs seams of its own afterwards replaces these as usual.
 */
import { get } from 'svelte/store';
import { installActorEditorSeam } from '$runtime/actors/actor-seams';
import { addGameStartPreparation } from '$runtime/game-seams';
import { defaultSceneSeams, installSceneSeams } from '$runtime/scene-seams';
import { mapZoom, showSnapGrid } from './editor-stores';

type MapEditorModule = typeof import('./install.svelte');

let loaded: MapEditorModule | null = null;
let installed = false;

async function load(): Promise<void> {
	if (loaded) return;
	const module = await import('./install.svelte');
	module.startMapEditorFollowers();
	loaded = module;
}

/** Installs the on-demand map editor once; later calls do nothing. */
export function installMapEditorOnDemand(): void {
	if (installed) return;
	installed = true;
	const fallback = defaultSceneSeams.mapEditor;
	addGameStartPreparation(load);
	installSceneSeams({
		mapEditor: {
			createToolsController: (scene) => loaded?.mapEditorSceneSeam.createToolsController(scene) ?? null,
			attachGridOverlay: (scene) => loaded?.mapEditorSceneSeam.attachGridOverlay(scene),
			setGridOverlayVisible: (visible) => loaded?.mapEditorSceneSeam.setGridOverlayVisible(visible),
			redrawGridOverlay: (scene) => loaded?.mapEditorSceneSeam.redrawGridOverlay(scene),
			showSnapGrid: () => get(showSnapGrid),
			mapZoom: () => get(mapZoom),
			setEditorZoom: (scene, zoom) => (loaded?.mapEditorSceneSeam ?? fallback).setEditorZoom(scene, zoom)
		}
	});
	installActorEditorSeam({
		areCollisionsVisible: () => loaded?.mapEditorActorSeam.areCollisionsVisible() ?? false
	});
}
