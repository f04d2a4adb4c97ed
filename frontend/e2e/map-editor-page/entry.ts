/**
 * The map editor test page: the runtime's map scene of a small story with the map editor plugged
 * in as the editor plugs it in, and the editor's zoom, grid and undo controls. The page's path
 * decides the app mode (as in the editor): "/editor/..." edits, a "play" segment plays.
 *
 * Tools that a later module provides are seams; `window.__mapEditorPage.recordTools` registers
 * recording tools in their place so the tests can see what the routing hands them.
 */
import '../../app.css';
import { mount } from 'svelte';
import { get } from 'svelte/store';
import { activeMap, deepCopy, defaultStory, storyStore, type Story } from '$model';
import { installGameSeams } from '$runtime/game-seams';
import { restartGame, startGame } from '$runtime/start-game';
import { installWorld } from '$runtime/world';
import type { MapScene } from '$runtime/map-scene';
import { installMapEditor } from '$map-editor/install.svelte';
import { mapEditorState, selectMapTool } from '$map-editor/map-editor-state.svelte';
import { registerMapTool } from '$map-editor/tool-registry';
import { commitSceneMap } from '$map-editor/commit-scene-map';
import type { ToolsController } from '$map-editor/tools-controller';
import { gridSize, mapZoom, showSnapGrid, snapToGrid } from '$map-editor/editor-stores';
import { getTileScreenSize } from '$map-editor/camera';
import { isGridOverlayVisible } from '$map-editor/grid-overlay';
import type { MapToolId } from '$map-editor/tool-table';
import Page from './Page.svelte';

const story: Story = {
	...deepCopy(defaultStory),
	gameConfig: { width: 640, height: 480, zoom: 1, mode: 'fit', showSplashScreen: false },
	maps: [
		{
			...deepCopy(defaultStory).maps[0],
			id: 'm1',
			name: 'Meadow',
			// 12 px tiles: at the smallest zoom (0.25) a tile is 3 px on screen, under the grid's limit.
			tileSize: 12,
			terrainLayers: [{ id: 'ground', name: 'Ground', terrainGrid: {} }],
			mapObjects: [],
			initialActions: [],
			storyEvents: []
		}
	]
} as Story;
story.player = { ...story.player, startingMap: 'm1' };

type Call = [tool: string, what: string, button?: number];

const probe = {
	calls: [] as Call[],
	scene: () => activeMap.scene as MapScene | null,
	controller: () => (activeMap.scene as MapScene | null)?.toolsController as ToolsController | null,
	state: mapEditorState,
	selectMapTool,
	stores: () => ({
		mapZoom: get(mapZoom),
		gridSize: get(gridSize),
		snapToGrid: get(snapToGrid),
		showSnapGrid: get(showSnapGrid)
	}),
	tileScreenSize: () => {
		const scene = activeMap.scene as MapScene | null;
		return scene ? getTileScreenSize(scene) : 0;
	},
	gridVisible: isGridOverlayVisible,
	ground: () => get(storyStore).maps[0].terrainLayers[0].terrainGrid,
	/** Puts recording tools where the painting tools plug in; scenes made afterwards use them. */
	recordTools(ids: MapToolId[]) {
		for (const id of ids) {
			registerMapTool(id, () => ({
				activate: () => probe.calls.push([id, 'activate']),
				deactivate: () => probe.calls.push([id, 'deactivate']),
				onPointerDown: (p) => probe.calls.push([id, 'down', p.button]),
				onPointerMove: (p) => (p.isDown ? probe.calls.push([id, 'move', p.button]) : 0),
				onPointerUp: (p) => probe.calls.push([id, 'up', p.button])
			}));
		}
	},
	/** Records an edit of one ground cell in the scene's history, as a painting stroke would. */
	paintCell(x: number, y: number, value: string) {
		const scene = activeMap.scene as MapScene;
		const grid = scene.map.terrainLayers[0].terrainGrid;
		const before = grid[x]?.[y];
		const command = {
			execute: () => {
				(grid[x] ??= {})[y] = value;
				commitSceneMap(scene);
			},
			undo: () => {
				if (before === undefined) delete grid[x]?.[y];
				else grid[x][y] = before;
				commitSceneMap(scene);
			}
		};
		(scene.toolsController as ToolsController).commandManager.commitAndExecute(command);
	},
	restart: () => restartGame(),
	async start() {
		storyStore.set(deepCopy(story));
		await startGame(deepCopy(story));
		const began = Date.now();
		while (!activeMap.scene) {
			if (Date.now() - began > 15000) throw new Error('the map scene was never created');
			await new Promise((resolve) => setTimeout(resolve, 50));
		}
	}
};

export type MapEditorPageProbe = typeof probe;

declare global {
	interface Window {
		__mapEditorPage?: MapEditorPageProbe;
	}
}

installGameSeams({
	projectAssets: {
		activeProjectFolder: () => 'fixture',
		listAssetFiles: async () => [],
		collectUsedAssetRefs: () => [],
		getAssetUrl: async () => null
	}
});
installWorld();
installMapEditor();
mount(Page, { target: document.getElementById('app')! });
window.__mapEditorPage = probe;
