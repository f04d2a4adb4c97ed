/**
 * The runtime harness: starts a game of a story with generated art and hands the browser tests
 * and benchmarks the pieces they look at.
 */
import { get } from 'svelte/store';
import { activeMap, deepCopy, defaultStory, storyStore, type Story } from '$model';
import { installGameSeams, startGame, type MapScene } from '$runtime';
import { installWorld } from '$runtime/world';
import { computeTerrainTiles, makeTerrainCatalog, terrainGridExtent } from '$runtime/terrain/terrain-grid';
import {
	rebuildTerrainLayer,
	terrainTileSnapshot,
	updateTerrainAround
} from '$runtime/terrain/terrain-layers';
import { NpcSprite } from '$runtime/actors/npc-sprite';
import { spawnMapObjects, type MapObjectSprite } from '$runtime/actors/map-object-sprite';
import { joystick, playerInteractEvent } from '$runtime/actors/joystick';
import { autotileSheetColumns } from '$runtime/terrain/autotile';

/** A sheet of `columns` x `rows` opaque tiles, each its own colour with a darker 2 px corner mark. */
export function drawSheet(columns: number, rows: number, tileSize: number, hue: number): string {
	const canvas = document.createElement('canvas');
	canvas.width = columns * tileSize;
	canvas.height = rows * tileSize;
	const context = canvas.getContext('2d')!;
	for (let j = 0; j < rows; j++) {
		for (let i = 0; i < columns; i++) {
			const n = i + j * columns;
			context.fillStyle = `hsl(${(hue + n * 7) % 360} 70% ${30 + (n % 5) * 10}%)`;
			context.fillRect(i * tileSize, j * tileSize, tileSize, tileSize);
			context.fillStyle = `hsl(${(hue + 180) % 360} 90% 15%)`;
			// A mark whose place tells the tiles apart even when their colours are close.
			context.fillRect(i * tileSize + (n % 8) * 2, j * tileSize + Math.floor(n / 8) * 2, 2, 2);
		}
	}
	return canvas.toDataURL('image/png');
}

/** Generated art, by the reference a story fixture uses for it. */
function art(): Record<string, string> {
	return {
		'@tileset': drawSheet(3, 2, 16, 200),
		'@grass': drawSheet(autotileSheetColumns, 4, 16, 90),
		'@water': drawSheet(autotileSheetColumns, 4, 16, 220),
		'@crate': drawSheet(2, 2, 16, 30)
	};
}

/** Replaces every "@name" string of a story fixture with its generated image. */
function withArt(story: Story): Story {
	const images = art();
	return JSON.parse(JSON.stringify(story), (_key, value) =>
		typeof value === 'string' && value in images ? images[value] : value
	);
}

function currentScene(): MapScene {
	const scene = activeMap.scene as unknown as MapScene | null;
	if (!scene) throw new Error('no map scene');
	return scene;
}

/** The image the terrain of the current view should show, drawn from the pure tile grids. */
function expectedTerrainImage(scene: MapScene): ImageData {
	const camera = scene.cameras.main;
	const width = scene.scale.width;
	const height = scene.scale.height;
	const canvas = document.createElement('canvas');
	canvas.width = width;
	canvas.height = height;
	const context = canvas.getContext('2d')!;
	context.imageSmoothingEnabled = false;
	context.fillStyle = '#000';
	context.fillRect(0, 0, width, height);
	const size = scene.map.tileSize;
	const story = scene.story;
	const catalog = makeTerrainCatalog(
		(story.terrainTilesets ?? []).map((t) => t.id),
		(story.terrains ?? []).map((t) => t.id),
		(id) => {
			if (!scene.textures.exists(id)) return null;
			const image = scene.textures.get(id).getSourceImage();
			return { columns: Math.floor(image.width / size), rows: Math.floor(image.height / size) };
		}
	);
	const layers = [...scene.map.terrainLayers].reverse(); // the first layer is drawn on top
	for (const layer of layers) {
		if (!scene.getLayerVisibility(layer.id)) continue;
		const data = computeTerrainTiles(layer.terrainGrid, catalog);
		const { mapWidth, shiftOriginX, shiftOriginY } = data.extent;
		const draw = (key: string, values: Int32Array) => {
			const image = scene.textures.get(key).getSourceImage() as CanvasImageSource & { width: number };
			const columns = Math.floor(image.width / size);
			values.forEach((v, i) => {
				if (v < 0) return;
				const x = ((i % mapWidth) - shiftOriginX) * size - camera.worldView.x;
				const y = (Math.floor(i / mapWidth) - shiftOriginY) * size - camera.worldView.y;
				context.drawImage(
					image,
					(v % columns) * size,
					Math.floor(v / columns) * size,
					size,
					size,
					x,
					y,
					size,
					size
				);
			});
		};
		data.tiles.forEach((values, s) =>
			draw(s > 0 && catalog.tilesetSheets[s] ? catalog.tilesetIds[s] : 'fallback-tileset', values)
		);
		data.variants.forEach((values, t) => {
			const id = catalog.terrainIds[t];
			draw(t > 0 && scene.textures.exists(id) ? id : 'fallback-terrain', values);
		});
	}
	return context.getImageData(0, 0, width, height);
}

/** What the game drew, read back from the renderer. */
function snapshot(scene: MapScene): Promise<ImageData> {
	return new Promise((resolve) => {
		scene.game.renderer.snapshot((image) => {
			const element = image as HTMLImageElement;
			const canvas = document.createElement('canvas');
			canvas.width = element.width;
			canvas.height = element.height;
			const context = canvas.getContext('2d')!;
			context.drawImage(element, 0, 0);
			resolve(context.getImageData(0, 0, canvas.width, canvas.height));
		});
	});
}

function toDataUrl(image: ImageData): string {
	const canvas = document.createElement('canvas');
	canvas.width = image.width;
	canvas.height = image.height;
	canvas.getContext('2d')!.putImageData(image, 0, 0);
	return canvas.toDataURL('image/png');
}

const harness = {
	/** Starts a game of the default story with these parts replaced ("@name" strings become generated art). */
	async start(fixture: Partial<Story>): Promise<void> {
		const story = withArt({ ...deepCopy(defaultStory), ...fixture });
		storyStore.set(deepCopy(story));
		installGameSeams({
			projectAssets: {
				activeProjectFolder: () => 'harness',
				listAssetFiles: async () => [],
				collectUsedAssetRefs: () => [],
				getAssetUrl: async () => null
			}
		});
		installWorld();
		// The element "game" is reachable as `window.game` by its id until a real property
		// shadows it; startGame would take it for a running game.
		if (!(window.game && 'scene' in window.game)) window.game = undefined;
		await startGame(story);
		const began = Date.now();
		while (!activeMap.scene) {
			if (Date.now() - began > 15000) throw new Error('the map scene was never created');
			await new Promise((resolve) => setTimeout(resolve, 50));
		}
	},
	scene: currentScene,
	switchMap: (mapId: string) => activeMap.switchMap(mapId),
	story: () => get(storyStore),
	/** Sets one cell of a terrain layer and redraws it as the painting command does. */
	paint(layerId: string, x: number, y: number, value: string | null): void {
		const scene = currentScene();
		const layer = scene.map.terrainLayers.find((l) => l.id === layerId)!;
		const grid = layer.terrainGrid;
		if (value === null) delete grid[x]?.[y];
		else (grid[x] ??= {})[y] = value;
		updateTerrainAround(scene, layer, { x, y }, value);
	},
	rebuild(layerId: string): void {
		const scene = currentScene();
		rebuildTerrainLayer(
			scene,
			scene.map.terrainLayers.find((l) => l.id === layerId)!
		);
	},
	tiles(layerId: string): Record<string, number[][]> {
		return terrainTileSnapshot(currentScene().tilemapLayers[layerId]);
	},
	extent(layerId: string) {
		return terrainGridExtent(currentScene().map.terrainLayers.find((l) => l.id === layerId)?.terrainGrid);
	},
	/** Compares the drawn terrain with the image drawn from the pure grids (sprites hidden). */
	async compareTerrain(): Promise<{ differing: number; total: number; drawn: string; expected: string }> {
		const scene = currentScene();
		const sprites = [scene.player, ...scene.inGameMapObjects] as unknown as {
			setVisible(v: boolean): unknown;
		}[];
		for (const sprite of sprites) sprite.setVisible(false);
		await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
		const drawn = await snapshot(scene);
		const expected = expectedTerrainImage(scene);
		for (const sprite of sprites) sprite.setVisible(true);
		let differing = 0;
		for (let i = 0; i < drawn.data.length; i += 4) {
			for (let c = 0; c < 3; c++) {
				if (Math.abs(drawn.data[i + c] - expected.data[i + c]) > 2) {
					differing++;
					break;
				}
			}
		}
		return {
			differing,
			total: drawn.width * drawn.height,
			drawn: toDataUrl(drawn),
			expected: toDataUrl(expected)
		};
	},
	/** Counts "player-interact" events from now on. */
	countInteracts(): () => number {
		let count = 0;
		currentScene().game.events.on(playerInteractEvent, () => count++);
		return () => count;
	},
	joystick,
	NpcSprite,
	spawnMapObjects,
	mapObjects: () => currentScene().inGameMapObjects as MapObjectSprite[]
};

export type RuntimeHarness = typeof harness;

declare global {
	interface Window {
		qmHarness?: RuntimeHarness;
	}
}

export function exposeHarness(): () => void {
	window.qmHarness = harness;
	return () => {
		if (window.qmHarness === harness) window.qmHarness = undefined;
	};
}
