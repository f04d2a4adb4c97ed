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
import { requestGameFrames } from '$runtime/resting-loop';
import type { MapScene } from '$runtime/map-scene';
import { installMapEditor } from '$map-editor/install.svelte';
import { mapEditorState, selectMapTool } from '$map-editor/map-editor-state.svelte';
import { registerMapTool } from '$map-editor/tool-registry';
import { commitSceneMap } from '$map-editor/commit-scene-map';
import type { ToolsController } from '$map-editor/tools-controller';
import type { TileDrawTool } from '$map-editor/painting/tile-tools';
import { gridSize, mapZoom, showSnapGrid, snapToGrid } from '$map-editor/editor-stores';
import { getTileScreenSize } from '$map-editor/camera';
import { isGridOverlayVisible } from '$map-editor/grid-overlay';
import type { MapToolId } from '$map-editor/tool-table';
import { activeTerrainLayer, applyStampTiles, applyTerrainPaint } from '$map-editor/painting/terrain-paint';
import { rebuildTerrainLayer, terrainTileSnapshot } from '$runtime/terrain/terrain-layers';
import { autotileSheetColumns } from '$runtime/terrain/autotile';
import Page from './Page.svelte';

/** A sheet of distinct 12 px tiles (each its own colour), as a data URL. */
function drawSheet(columns: number, rows: number, hue: number): string {
	const canvas = document.createElement('canvas');
	canvas.width = columns * 12;
	canvas.height = rows * 12;
	const context = canvas.getContext('2d')!;
	for (let j = 0; j < rows; j++)
		for (let i = 0; i < columns; i++) {
			context.fillStyle = `hsl(${(hue + (i + j * columns) * 13) % 360} 70% 45%)`;
			context.fillRect(i * 12, j * 12, 12, 12);
		}
	return canvas.toDataURL('image/png');
}

const story: Story = {
	...deepCopy(defaultStory),
	gameConfig: { width: 640, height: 480, zoom: 1, mode: 'fit', showSplashScreen: false },
	terrainTilesets: [{ id: 'ts', name: 'Tiles', tileSize: 12, src: drawSheet(3, 2, 200) }],
	terrains: [
		{
			id: 'grass',
			name: 'Grass',
			tileSize: 12,
			terrainSrc: '',
			autoTilesetSrc: drawSheet(autotileSheetColumns, 4, 90),
			terrainMode: 'wang'
		},
		{
			id: 'water',
			name: 'Water',
			tileSize: 12,
			terrainSrc: '',
			autoTilesetSrc: drawSheet(autotileSheetColumns, 4, 220),
			terrainMode: 'wang'
		}
	],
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
	/** The saved collision records of the map. */
	savedCollisions: () => get(storyStore).maps[0].mapCollisions ?? [],
	/** Bounds of the collision rectangles on the canvas. */
	collisionRectangles: () =>
		((activeMap.scene as MapScene | null)?.collisions ?? []).map((object) => {
			const r = object as unknown as {
				x: number;
				y: number;
				width: number;
				height: number;
				visible: boolean;
			};
			return { x: r.x, y: r.y, width: r.width, height: r.height, visible: r.visible };
		}),
	player: () => {
		const player = (activeMap.scene as MapScene).player as unknown as { x: number; y: number };
		return { x: player.x, y: player.y };
	},
	/** The story as the editor would save it now. */
	savedStory: () => JSON.stringify(get(storyStore)),
	activeTerrainLayer,
	/** Tile numbers the ground layer's tilemap draws, by tile layer. */
	groundTiles: () => {
		const tilemap = (activeMap.scene as MapScene | null)?.tilemapLayers.ground;
		return tilemap ? terrainTileSnapshot(tilemap) : null;
	},
	/** Page coordinates of the centre of a map tile. */
	tileToPage(x: number, y: number) {
		const size = (activeMap.scene as MapScene).map.tileSize;
		return probe.worldToPage((x + 0.5) * size, (y + 0.5) * size);
	},
	/** Page coordinates of a world point. */
	worldToPage(x: number, y: number) {
		const scene = activeMap.scene as MapScene;
		const camera = scene.cameras.main;
		const world = camera.getWorldPoint(0, 0);
		const sx = (x - world.x) * camera.zoom;
		const sy = (y - world.y) * camera.zoom;
		const canvas = scene.game.canvas;
		const rect = canvas.getBoundingClientRect();
		return {
			x: rect.left + (sx * rect.width) / canvas.width,
			y: rect.top + (sy * rect.height) / canvas.height
		};
	},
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
	/** What the tile-draw tool's shape preview shows now. */
	shapePreview() {
		const tool = (activeMap.scene as MapScene | null)?.toolsController as ToolsController | null;
		const draw = tool?.toolManager.tools.tileDraw as TileDrawTool | undefined;
		const preview =
			mapEditorState.tileSource === 'tileset'
				? draw?.stampPainter.shapePreview
				: draw?.terrainPainter.preview;
		return preview ? { shown: preview.shown, tiles: preview.tilesShown, tinted: preview.tinted } : null;
	},
	/** How many steps the shown scene's map history holds. */
	undoSteps: () =>
		((activeMap.scene as MapScene | null)?.toolsController as ToolsController | null)?.commandManager
			.undoStack.length ?? 0,
	restart: () => restartGame(),
	/** Figures for the benchmarks (bench/map-editor-browser.bench-run.ts). */
	bench: {
		/** The page's story with `layers` terrain layers filled over size x size cells. */
		filledStory(size: number, layers: number): string {
			const filled = deepCopy(story);
			const values = ['grass', 'water', 'tileset__ts__0'];
			filled.maps[0].terrainLayers = Array.from({ length: layers }, (_, i) => {
				const grid: Record<string, Record<string, string>> = {};
				for (let x = 0; x < size; x++) {
					const column: Record<string, string> = (grid[x] = {});
					for (let y = 0; y < size; y++)
						column[y] = i === 0 ? values[(Math.floor(x / 7) + Math.floor(y / 5)) % 3] : 'grass';
				}
				return { id: i === 0 ? 'ground' : `layer-${i}`, name: `Layer ${i}`, terrainGrid: grid };
			});
			return JSON.stringify(filled);
		},
		/** A point stroke of `cells` autotile cells on the ground layer with the real tool, then its undo. */
		stroke(cells: number) {
			const scene = activeMap.scene as MapScene;
			const controller = scene.toolsController as ToolsController;
			activeTerrainLayer.set('ground');
			Object.assign(mapEditorState, { tileSource: 'autotile', selectedTerrain: 'grass', drawMode: 'point' });
			const tool = controller.toolManager.tools.tileDraw;
			const size = scene.map.tileSize;
			const at = (i: number, isDown = true) =>
				({
					worldX: (20 + (i % 200)) * size + 1,
					worldY: (20 + 3 * Math.floor(i / 200)) * size + 1,
					isDown,
					button: 0
				}) as never;
			// Over cells of another terrain, so that every cell changes.
			const grid = scene.map.terrainLayers[0].terrainGrid;
			for (let i = 0; i < cells; i++) grid[20 + (i % 200)][20 + 3 * Math.floor(i / 200)] = 'water';
			rebuildTerrainLayer(scene, scene.map.terrainLayers[0]);
			const entries = controller.commandManager.undoStack.length;
			let start = performance.now();
			tool.onPointerDown?.(at(0));
			for (let i = 1; i < cells; i++) tool.onPointerMove?.(at(i));
			tool.onPointerUp?.(at(cells - 1, false));
			const paintMs = performance.now() - start;
			start = performance.now();
			controller.commandManager.undo();
			const undoMs = performance.now() - start;
			return { paintMs, undoMs, undoEntries: controller.commandManager.undoStack.length + 1 - entries };
		},
		/**
		 * One tileset cell and one erase in place on the ground layer (each the mean of `count`,
		 * through the painting functions the tools use), against a full rebuild of the layer; the
		 * tiles drawn afterwards are compared with a rebuild.
		 */
		inPlace(count = 200) {
			const scene = activeMap.scene as MapScene;
			const layer = scene.map.terrainLayers[0];
			const rebuilds: number[] = [];
			for (let i = 0; i < 7; i++) {
				const start = performance.now();
				rebuildTerrainLayer(scene, layer);
				rebuilds.push(performance.now() - start);
			}
			const tilemap = scene.tilemapLayers.ground;
			const mean = (paint: (x: number, y: number) => void) => {
				const start = performance.now();
				for (let i = 0; i < count; i++) paint(3 + ((i * 37) % 250), 3 + ((i * 53) % 250));
				return (performance.now() - start) / count;
			};
			const tileMs = mean((x, y) => applyStampTiles(scene, 'ground', { x, y }, [['tileset__ts__1']]));
			const eraseMs = mean((x, y) =>
				applyTerrainPaint(scene, 'ground', { x: x + 1, y }, null, 'point', null)
			);
			const inPlace = scene.tilemapLayers.ground === tilemap;
			const afterPaint = terrainTileSnapshot(tilemap);
			rebuildTerrainLayer(scene, layer);
			const rebuilt = terrainTileSnapshot(scene.tilemapLayers.ground);
			const sorted = (tiles: Record<string, Record<string, number>>) =>
				JSON.stringify(
					Object.keys(tiles)
						.sort()
						.map((name) => [name, Object.entries(tiles[name]).sort()])
				);
			return {
				rebuildMs: [...rebuilds].sort((a, b) => a - b)[3],
				tileMs,
				eraseMs,
				inPlace,
				same: sorted(afterPaint) === sorted(rebuilt)
			};
		},
		/** Chooses the tile-draw tool with a one-tile stamp in point mode on the ground layer. */
		stampTool(stamp: string) {
			activeTerrainLayer.set('ground');
			Object.assign(mapEditorState, {
				tileSource: 'tileset',
				drawMode: 'point',
				selectedStampTiles: [[stamp]]
			});
			selectMapTool('tileDraw');
		},
		/**
		 * A stamp rectangle of `width` x `height` tiles dragged out with the real tool: the mean time of
		 * a pointer move that grows it (its preview), and of the release that paints it.
		 */
		rectangle(width: number, height: number) {
			const scene = activeMap.scene as MapScene;
			const controller = scene.toolsController as ToolsController;
			activeTerrainLayer.set('ground');
			Object.assign(mapEditorState, {
				tileSource: 'tileset',
				drawMode: 'rectangle',
				selectedStampTiles: [['tileset__ts__1', 'tileset__ts__0']]
			});
			const tool = controller.toolManager.tools.tileDraw;
			const size = scene.map.tileSize;
			const at = (x: number, y: number, isDown = true) =>
				({ worldX: x * size + 1, worldY: y * size + 1, isDown, button: 0 }) as never;
			tool.onPointerDown?.(at(10, 10));
			const moves = 60;
			let start = performance.now();
			for (let i = 1; i <= moves; i++)
				tool.onPointerMove?.(
					at(10 + Math.round((width * i) / moves) - 1, 10 + Math.round((height * i) / moves) - 1)
				);
			const moveMs = (performance.now() - start) / moves;
			start = performance.now();
			tool.onPointerUp?.(at(10 + width - 1, 10 + height - 1, false));
			const releaseMs = performance.now() - start;
			const grid = scene.map.terrainLayers[0].terrainGrid;
			return {
				moveMs,
				releaseMs,
				painted:
					grid[10 + width - 1]?.[10 + height - 1] === 'tileset__ts__1' ||
					grid[10 + width - 1]?.[10 + height - 1] === 'tileset__ts__0'
			};
		},
		/** Frame time while the camera pans a tile per frame over the map. */
		async frames(count: number) {
			const scene = activeMap.scene as MapScene;
			const camera = scene.cameras.main;
			camera.stopFollow();
			const game = scene.game;
			let stepStart = 0;
			const times: number[] = [];
			const onPre = () => (stepStart = performance.now());
			const onPost = () => times.push(performance.now() - stepStart);
			game.events.on('prestep', onPre);
			game.events.on('postrender', onPost);
			const tile = scene.map.tileSize;
			for (let i = 0; i < count; i++) {
				camera.setScroll((i % 150) * tile, (Math.floor(i / 150) % 150) * tile);
				// A camera moved from outside the map's input asks for its frame, as the editor's own moves do.
				requestGameFrames();
				await new Promise((resolve) => requestAnimationFrame(resolve));
			}
			game.events.off('prestep', onPre);
			game.events.off('postrender', onPost);
			const warm = times.slice(10).sort((a, b) => a - b);
			return {
				medianMs: warm[Math.floor(warm.length / 2)],
				meanMs: warm.reduce((a, b) => a + b, 0) / warm.length
			};
		}
	},
	/** Starts the page's story, or a saved one (a fresh load of it). */
	async start(saved?: string) {
		const chosen: Story = saved ? JSON.parse(saved) : story;
		storyStore.set(deepCopy(chosen));
		await startGame(deepCopy(chosen));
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
