/**
 * Plugs the map editor into the runtime's map scenes: every scene outside the play modes gets a
 * tools controller, the camera's editor zoom refreshes the grid, the grid overlay follows
 * "Show grid", collision visibility follows the editor state, and every scene's active tool follows
 * `mapTool`.
 */
import { get } from 'svelte/store';
import { activeMap } from '$model';
import { installActorEditorSeam } from '$runtime/actors/actor-seams';
import { installSceneSeams, type MapEditorSeam } from '$runtime/scene-seams';
import { runningGame } from '$runtime/start-game';
import { requestGameFrames } from '$runtime/resting-loop';
import type { MapScene } from '$runtime/map-scene';
import { refreshGridForZoom, setEditorZoom } from './camera';
import { mapZoom, showSnapGrid } from './editor-stores';
import { installMapEditorContainerSeams } from './container-seam';
import { attachGridOverlay, redrawGridOverlay, setGridOverlayVisible } from './grid-overlay';
import { areCollisionsVisible, mapEditorState } from './map-editor-state.svelte';
import { ToolsController } from './tools-controller';
import './painting/register';
import './objects/register';
import { attachCollisionEditing } from './objects/collision-editing';
import { attachMapObjectEditing } from './objects/map-object-editing';

/** Every created map scene of the running game that has a tools controller, sleeping ones included. */
export function editorScenes(): MapScene[] {
	const game = runningGame();
	if (!game) return [];
	return (game.scene.getScenes(false) as unknown[]).filter(
		(scene): scene is MapScene =>
			!!scene &&
			typeof scene === 'object' &&
			'toolsController' in scene &&
			!!(scene as MapScene).toolsController
	);
}

/**
 * Makes the tool `mapTool` names the active tool of every scene; the result stops following. A
 * scene whose active tool is already that one is left alone: it switched itself (the right button,
 * Escape), and switching it again would deactivate and re-activate the tool a second time.
 */
export function followMapTool(): () => void {
	return $effect.root(() => {
		$effect(() => {
			const toolId = mapEditorState.mapTool;
			for (const scene of editorScenes()) {
				const controller = scene.toolsController as ToolsController | null;
				if (controller?.toolManager.activeToolId === toolId) continue;
				try {
					controller?.setActiveTool(toolId);
				} catch (error) {
					console.error('[map-editor] Could not switch the tool', error);
				}
			}
		});
	});
}

/**
 * Draws the map again when editor state it shows changes (which collisions and handles are shown
 * follows the tool and "Show collisions"), also while the game's loop rests; the result stops.
 */
export function redrawOnEditorState(): () => void {
	return $effect.root(() => {
		$effect(() => {
			void [mapEditorState.mapTool, mapEditorState.showCollisions, mapEditorState.mapEditorTab];
			requestGameFrames();
		});
	});
}

/** The map editor's side of the map scene's seams. */
export const mapEditorSceneSeam: MapEditorSeam = {
	createToolsController: (scene) => new ToolsController(scene),
	attachGridOverlay,
	setGridOverlayVisible,
	redrawGridOverlay,
	showSnapGrid: () => get(showSnapGrid),
	mapZoom: () => get(mapZoom),
	setEditorZoom
};

/** The map editor's side of the sprites' seam. */
export const mapEditorActorSeam = {
	areCollisionsVisible: () => areCollisionsVisible(),
	attachMapObjectEditing,
	attachCollisionEditing
};

let stopFollowers: (() => void) | null = null;

/**
 * Starts what follows the editor state for the whole page (once): the tool of every scene, and
 * "Show grid", which shows the overlay of the shown editor scene at once, drawn for its camera.
 */
export function startMapEditorFollowers(): void {
	if (stopFollowers) return;
	const stopFollowing = followMapTool();
	const stopRedraws = redrawOnEditorState();
	let first = true;
	const stopGrid = showSnapGrid.subscribe((visible) => {
		if (first) {
			first = false;
			return;
		}
		const scene = activeMap.scene as MapScene | null;
		if (visible && scene?.inEditorMode) refreshGridForZoom(scene);
		else setGridOverlayVisible(visible && !!scene?.inEditorMode);
	});
	stopFollowers = () => {
		stopGrid();
		stopFollowing();
		stopRedraws();
	};
}

let uninstall: (() => void) | null = null;

/** Installs the map editor into the seams at once (pages that load it themselves); later calls do nothing. */
export function installMapEditor(): void {
	if (uninstall) return;
	const restoreScene = installSceneSeams({ mapEditor: mapEditorSceneSeam });
	const restoreActors = installActorEditorSeam(mapEditorActorSeam);
	const restoreContainer = installMapEditorContainerSeams();
	startMapEditorFollowers();
	uninstall = () => {
		restoreContainer();
		stopFollowers?.();
		stopFollowers = null;
		restoreActors();
		restoreScene();
	};
}

/** Takes the map editor out again (tests). */
export function uninstallMapEditor(): void {
	uninstall?.();
	uninstall = null;
}
