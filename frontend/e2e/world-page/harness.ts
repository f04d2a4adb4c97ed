/**
 * The runtime harness: starts a game of a story with generated art and hands the browser tests
 * and benchmarks the pieces they look at.
 */
import Phaser from 'phaser';
import { get } from 'svelte/store';
import { activeMap, deepCopy, defaultStory, storyStore, type Story, type TerrainGrid } from '$model';
import { installGameSeams, startGame, type MapScene } from '$runtime';
import { installWorld } from '$runtime/world';
import { computeTerrainTiles, makeTerrainCatalog, terrainGridExtent } from '$runtime/terrain/terrain-grid';
import {
	buildTerrainLayers,
	rebuildTerrainLayer,
	terrainTileSnapshot,
	updateTerrainAround
} from '$runtime/terrain/terrain-layers';
import { NpcSprite } from '$runtime/actors/npc-sprite';
import {
	MapObjectPreview,
	spawnMapObject,
	spawnMapObjects,
	type MapObjectSprite
} from '$runtime/actors/map-object-sprite';
import { joystick, playerInteractEvent } from '$runtime/actors/joystick';
import { autotileSheetColumns } from '$runtime/terrain/autotile';
import { advanceDialogue, startDialogue } from '$runtime/dialogue/playback';
import { pickTypingSoundPitch } from '$runtime/dialogue/typing-sounds';
import { addStoryEventInstance } from '$runtime/story-events/story-event-actions';
import type { PlayerSprite } from '$runtime/actors/player-sprite';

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

/** A size x size grid filled with blobs of the given terrains. */
function filledGrid(size: number, terrains: string[], salt = 0): TerrainGrid {
	const grid: TerrainGrid = {};
	for (let x = 0; x < size; x++) {
		const column: Record<string, string> = (grid[x] = {});
		for (let y = 0; y < size; y++)
			column[y] =
				terrains[
					(Math.floor(x / 7) + Math.floor(y / 5) + ((x * 31 + y * 17 + salt) % 5 === 0 ? 1 : 0)) %
						terrains.length
				];
	}
	return grid;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const nextFrame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));

/** Pans the camera one tile per frame and measures the game's step-and-render time per frame. */
async function measureFrames(scene: MapScene, layers: Phaser.Tilemaps.TilemapLayer[], frames: number) {
	const camera = scene.cameras.main;
	camera.stopFollow();
	const game = scene.game;
	let stepStart = 0;
	const times: number[] = [];
	const drawn: number[] = [];
	const onPre = () => (stepStart = performance.now());
	const onPost = () => {
		times.push(performance.now() - stepStart);
		drawn.push(layers.reduce((sum, layer) => sum + layer.tilesDrawn, 0));
	};
	game.events.on(Phaser.Core.Events.PRE_STEP, onPre);
	game.events.on(Phaser.Core.Events.POST_RENDER, onPost);
	// Pan one tile per frame, staying over the map so that every frame draws a full view.
	const tile = scene.map.tileSize;
	const extent = scene.map.terrainLayers[0]
		? terrainGridExtent(scene.map.terrainLayers[0].terrainGrid)
		: null;
	const spanX = Math.max(1, (extent?.mapWidth ?? 1) - Math.ceil(camera.width / tile));
	const spanY = Math.max(1, (extent?.mapHeight ?? 1) - Math.ceil(camera.height / tile));
	for (let i = 0; i < frames; i++) {
		camera.setScroll((i % spanX) * tile, (Math.floor(i / spanX) % spanY) * tile);
		await nextFrame();
	}
	game.events.off(Phaser.Core.Events.PRE_STEP, onPre);
	game.events.off(Phaser.Core.Events.POST_RENDER, onPost);
	const warm = times.slice(10);
	return {
		medianMs: median(warm),
		meanMs: warm.reduce((a, b) => a + b, 0) / warm.length,
		tilesDrawn: median(drawn.slice(10))
	};
}

/** Frame step-and-render times of the current scene while the camera follows the walking player. */
async function measureFollowedFrames(scene: MapScene, frames: number) {
	const game = scene.game;
	let stepStart = 0;
	const times: number[] = [];
	const onPre = () => (stepStart = performance.now());
	const onPost = () => times.push(performance.now() - stepStart);
	game.events.on(Phaser.Core.Events.PRE_STEP, onPre);
	game.events.on(Phaser.Core.Events.POST_RENDER, onPost);
	for (let i = 0; i < frames; i++) await nextFrame();
	game.events.off(Phaser.Core.Events.PRE_STEP, onPre);
	game.events.off(Phaser.Core.Events.POST_RENDER, onPost);
	const warm = times.slice(10);
	return { medianMs: median(warm), meanMs: warm.reduce((a, b) => a + b, 0) / warm.length };
}

/**
 * Story triggers: a size x size map with the player walking to and fro, first bare, then with 50
 * patrolling NPCs, 100 touch triggers (50 rectangles, some on the player's way, and 50 circles
 * that follow the NPCs) and 100 collision rectangles the player collides with; then bare again.
 * The trigger checks are also timed alone: every touch trigger's frame update, repeated. Without
 * `withTriggers` the same load comes without the triggers.
 */
async function benchTriggerFrames(size: number, frames: number, withTriggers = true) {
	const scene = currentScene();
	for (const tilemap of Object.values(scene.tilemapLayers)) tilemap.destroy();
	scene.tilemapLayers = {};
	scene.map.terrainLayers = [
		{ id: 'ground', name: 'Ground', terrainGrid: filledGrid(size, ['grass', 'water', 'tileset__ts__1']) }
	];
	scene.map.storyEvents = [{ id: 'bench-event', name: 'Bench', hidden: true, actions: [] }];
	buildTerrainLayers(scene);

	const player = scene.player as unknown as PlayerSprite;
	const tile = scene.map.tileSize;
	const from = { x: 4 * tile, y: 8 * tile };
	const to = { x: (size - 4) * tile, y: 8 * tile };
	player.setPosition(from.x, from.y);
	let walking = true;
	const walk = async () => {
		while (walking) {
			await player.walkToPosition(to, 4);
			if (walking) await player.walkToPosition(from, 4);
		}
	};
	void walk();

	const bareBefore = await measureFollowedFrames(scene, frames);

	const npcs: NpcSprite[] = [];
	for (let i = 0; i < 50; i++) {
		const x = (4 + ((i * 37) % (size - 8))) * tile;
		const y = (4 + ((i * 23) % 40)) * tile;
		const npc = new NpcSprite(scene, x, y, `bench-npc-${i}`);
		scene.addNPC(npc);
		npc.startPatrol([
			{ x: x + 3 * tile, y },
			{ x: x + 3 * tile, y: y + 3 * tile },
			{ x, y: y + 3 * tile },
			{ x, y }
		]);
		npcs.push(npc);
	}
	const context = { game: scene.game, scene, player: scene.player, endAction: () => {} } as never;
	const addTrigger = (i: number, placement: Record<string, unknown>) =>
		addStoryEventInstance(
			{
				id: `bench-add-${i}`,
				type: 'addStoryEventAction',
				name: 'Add event',
				storyEventId: 'bench-event',
				instanceId: `bench-${i}`,
				triggerType: 'touch',
				removeConditionType: 'none',
				...placement
			},
			context
		);
	for (let i = 0; i < (withTriggers ? 50 : 0); i++) {
		const onTheWay = i % 2 === 0;
		const x = (onTheWay ? 6 + ((i * 5) % (size - 12)) : 4 + ((i * 41) % (size - 8))) * tile;
		const y = (onTheWay ? 8 : 12 + ((i * 13) % 60)) * tile;
		addTrigger(i, { positionType: 'static', staticArea: { x, y, width: 2 * tile, height: 2 * tile } });
	}
	for (let i = 0; i < (withTriggers ? 50 : 0); i++)
		addTrigger(50 + i, {
			positionType: 'npc',
			npcArea: { inMapNpcId: `bench-npc-${i}`, xOffset: 0, yOffset: 0, radius: tile }
		});
	const walls = scene.physics.add.staticGroup();
	for (let i = 0; i < 100; i++) {
		const x = (6 + ((i * 29) % (size - 12))) * tile;
		const y = (20 + ((i * 17) % (size - 30))) * tile;
		walls.add(scene.add.rectangle(x, y, tile * 2, tile, 0, 0));
	}
	const wallCollider = scene.physics.add.collider(player, walls);

	const loaded = await measureFollowedFrames(scene, frames);

	const triggers = [...scene.touchTriggers];
	const repeats = 2000;
	const start = performance.now();
	for (let r = 0; r < repeats; r++) for (const trigger of triggers) trigger.update();
	const checksMs = (performance.now() - start) / repeats;

	wallCollider.destroy();
	walls.destroy(true);
	for (const entry of [...scene.inMapStoryEvents])
		(entry as { gameObject?: { destroy(): void } }).gameObject?.destroy();
	scene.inMapStoryEvents = [];
	for (const npc of npcs) scene.removeNPC(npc.inGameCharacterId);

	const bareAfter = await measureFollowedFrames(scene, frames);
	walking = false;
	return {
		bare: { medianMs: (bareBefore.medianMs + bareAfter.medianMs) / 2, before: bareBefore, after: bareAfter },
		loaded,
		triggerCount: triggers.length,
		checksMs
	};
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
	tiles(layerId: string): Record<string, Record<string, number>> {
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
	/**
	 * Terrain stroke on a filled size x size layer: full rebuilds against single-cell paints
	 * (the in-place road), both through the tilemap.
	 */
	benchStroke(size = 256, paints = 300) {
		const scene = currentScene();
		const terrains = ['grass', 'water', 'lost-a', 'lost-b'];
		const layer = { id: 'bench', name: 'Bench', terrainGrid: filledGrid(size, terrains) };
		scene.map.terrainLayers = [layer, ...scene.map.terrainLayers.filter((l) => l.id !== 'bench')];
		const rebuilds: number[] = [];
		for (let i = 0; i < 7; i++) {
			const start = performance.now();
			rebuildTerrainLayer(scene, layer);
			rebuilds.push(performance.now() - start);
		}
		const tilemap = scene.tilemapLayers.bench;
		const start = performance.now();
		for (let i = 0; i < paints; i++) {
			const x = 2 + ((i * 13) % (size - 4));
			const y = 2 + ((i * 29) % (size - 4));
			const value = terrains[i % terrains.length];
			layer.terrainGrid[x][y] = value;
			updateTerrainAround(scene, layer, { x, y }, value);
		}
		const paint = (performance.now() - start) / paints;
		const inPlace = scene.tilemapLayers.bench === tilemap;
		const afterPaint = JSON.stringify(terrainTileSnapshot(tilemap));
		rebuildTerrainLayer(scene, layer);
		const same = JSON.stringify(terrainTileSnapshot(scene.tilemapLayers.bench)) === afterPaint;
		return { rebuildMs: median(rebuilds), paintMs: paint, inPlace, same };
	},
	/**
	 * Map frame: `layers` filled size x size terrain layers drawn by the runtime, then the same tiles
	 * as bare tilemaps (plain textures, one layer per texture), each panned one tile per frame.
	 */
	async benchFrames(size: number, layerCount: number, frames = 150) {
		const scene = currentScene();
		(scene.player as unknown as Phaser.GameObjects.Sprite).setVisible(false);
		for (const tilemap of Object.values(scene.tilemapLayers)) tilemap.destroy();
		scene.tilemapLayers = {};
		const terrains = ['grass', 'water', 'lost-a'];
		scene.map.terrainLayers = Array.from({ length: layerCount }, (_, i) => ({
			id: `layer-${i}`,
			name: `Layer ${i}`,
			terrainGrid: filledGrid(size, i === 0 ? [...terrains, 'tileset__ts__1'] : terrains, i)
		}));
		buildTerrainLayers(scene);
		const ours = Object.values(scene.tilemapLayers).flatMap((t) => t.layers.map((l) => l.tilemapLayer));
		const runtime = await measureFrames(scene, ours, frames);
		for (const layer of ours) layer.setVisible(false);

		const tileSize = scene.map.tileSize;
		const story = scene.story;
		const catalog = makeTerrainCatalog(
			(story.terrainTilesets ?? []).map((t) => t.id),
			(story.terrains ?? []).map((t) => t.id),
			(id) => {
				if (!scene.textures.exists(id)) return null;
				const image = scene.textures.get(id).getSourceImage();
				return { columns: Math.floor(image.width / tileSize), rows: Math.floor(image.height / tileSize) };
			}
		);
		const bare: Phaser.Tilemaps.TilemapLayer[] = [];
		const bareMaps: Phaser.Tilemaps.Tilemap[] = [];
		scene.map.terrainLayers.forEach((terrainLayer, index) => {
			const data = computeTerrainTiles(terrainLayer.terrainGrid, catalog);
			const width = data.extent.mapWidth;
			const put = (key: string, values: Int32Array) => {
				if (!values.some((v) => v >= 0)) return;
				const rows: number[][] = [];
				for (let y = 0; y < data.extent.mapHeight; y++)
					rows.push(Array.from(values.subarray(y * width, (y + 1) * width)));
				const map = scene.make.tilemap({ data: rows, tileWidth: tileSize, tileHeight: tileSize });
				const tileset = map.addTilesetImage(key, key, tileSize, tileSize)!;
				const layer = map.createLayer(0, tileset, 0, 0)!;
				layer.setDepth(-1000000 - index);
				bare.push(layer);
				bareMaps.push(map);
			};
			data.tiles.forEach((values, t) =>
				put(t > 0 && catalog.tilesetSheets[t] ? catalog.tilesetIds[t] : 'fallback-tileset', values)
			);
			data.variants.forEach((values, t) => {
				const id = catalog.terrainIds[t];
				put(t > 0 && scene.textures.exists(id) ? id : 'fallback-terrain', values);
			});
		});
		const plain = await measureFrames(scene, bare, frames);
		for (const map of bareMaps) map.destroy();
		return { runtime, bare: plain, runtimeLayers: ours.length, bareLayers: bare.length };
	},
	benchTriggerFrames,
	/** Adds a definition to the open story (its "@name" art drawn) and places it while the game runs. */
	async placeNew(definition: Record<string, unknown>, position: { x: number; y: number }): Promise<string> {
		const drawn = withArt({ mapObjects: [definition] } as unknown as Story).mapObjects![0];
		const story = get(storyStore);
		(story.mapObjects ??= []).push(drawn);
		storyStore.set(story);
		try {
			const sprite = await spawnMapObject(currentScene(), {
				id: `placed-${drawn.id}`,
				mapObjectId: drawn.id,
				position
			});
			return sprite ? `spawned ${sprite.texture.key} ${sprite.anims.currentAnim?.key ?? 'still'}` : 'nothing';
		} catch (error) {
			return String(error);
		}
	},
	dialogue: {
		/** Shows a dialogue on the current scene. */
		start(source: string): void {
			startDialogue({ source, gameScene: currentScene(), onComplete: () => {} });
		},
		advance: advanceDialogue,
		/** Puts a quiet tone of the given length into the game's audio cache under the key. */
		addTone(key: string, seconds: number): void {
			const scene = currentScene();
			const context = (scene.sound as Phaser.Sound.WebAudioSoundManager).context;
			const buffer = context.createBuffer(1, Math.round(context.sampleRate * seconds), context.sampleRate);
			const data = buffer.getChannelData(0);
			for (let i = 0; i < data.length; i++) data[i] = 0.01 * Math.sin(i / 10);
			scene.cache.audio.add(key, buffer);
		},
		/** The live sounds of the key in the game's sound manager. */
		sounds(key: string): { rate: number; volume: number; playing: boolean }[] {
			// A destroyed sound stays listed until the manager's next update.
			const live = (currentScene().sound.getAll(key) as Phaser.Sound.WebAudioSound[]).filter(
				(sound) => !sound.pendingRemove
			);
			return live.map((sound) => ({
				rate: sound.rate,
				// The gain node reports a new volume only once the audio thread has taken it.
				volume: (sound as unknown as { config: Phaser.Types.Sound.SoundConfig }).config.volume ?? NaN,
				playing: sound.isPlaying
			}));
		},
		pickTypingSoundPitch
	},
	joystick,
	NpcSprite,
	MapObjectPreview,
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
