/**
 * Terrain layers on screen: one tilemap per terrain layer of a map scene, with a tile layer per
 * tileset and per terrain that the layer draws, kept current while the map editor paints.
 */
import type Phaser from 'phaser';
import type { Story } from '$model/story';
import type { StoryMap, TerrainLayer } from '$model/map';
import { extrudeTilesetTexture } from './extrude-texture';
import {
	computeTerrainTiles,
	fallbackTerrainKey,
	fallbackTilesetKey,
	makeTerrainCatalog,
	terrainPatchAround,
	type TerrainCatalog,
	type TerrainExtent
} from './terrain-grid';

/** Terrain layers are drawn below everything else; layer i of the map at this depth minus i. */
export const terrainBaseDepth = -1000000;

/** The part of a map scene the terrain needs. */
export type TerrainScene = Phaser.Scene & {
	map: StoryMap;
	story: Story;
	tilemapLayers: Record<string, Phaser.Tilemaps.Tilemap>;
};

type TileLayer = Phaser.Tilemaps.TilemapLayer;

/** What a built tilemap was built from, so painting can update it without starting over. */
interface TerrainBuild {
	terrainLayerId: string;
	tileSize: number;
	extent: TerrainExtent;
	catalog: TerrainCatalog;
	tilesetLayers: (TileLayer | undefined)[];
	terrainLayers: (TileLayer | undefined)[];
	/** Tiles and variants the layer's tilesets cannot draw (left out). */
	skipped: number;
}

const builds = new WeakMap<Phaser.Tilemaps.Tilemap, TerrainBuild>();

/** A map's tile size when Phaser can use it, else null. */
export function usableTileSize(map: Pick<StoryMap, 'tileSize'>): number | null {
	const size = map.tileSize;
	return typeof size === 'number' && Number.isFinite(size) && size > 0 ? size : null;
}

function catalogOf(scene: TerrainScene, tileSize: number): TerrainCatalog {
	return makeTerrainCatalog(
		(scene.story.terrainTilesets ?? []).map((tileset) => tileset.id),
		(scene.story.terrains ?? []).map((terrain) => terrain.id),
		(id) => {
			if (!scene.textures.exists(id)) return null;
			const image = scene.textures.get(id).getSourceImage();
			return { columns: Math.floor(image.width / tileSize), rows: Math.floor(image.height / tileSize) };
		}
	);
}

function tilemapVisible(tilemap: Phaser.Tilemaps.Tilemap | undefined): boolean {
	const first = tilemap?.layers.find((layer) => layer.tilemapLayer)?.tilemapLayer;
	return first ? first.visible : true;
}

function layerDepth(scene: TerrainScene, terrainLayerId: string): number {
	const index = (scene.map.terrainLayers ?? []).findIndex((layer) => layer.id === terrainLayerId);
	return terrainBaseDepth - Math.max(0, index);
}

/**
 * Adds one tile layer to a built tilemap: its tileset image is the extruded texture (or the
 * fallback when the texture is not loaded). Null when the image cannot be added.
 */
function addTileLayer(
	scene: TerrainScene,
	tilemap: Phaser.Tilemaps.Tilemap,
	build: TerrainBuild,
	id: string,
	textureKey: string
): TileLayer | null {
	const size = build.tileSize;
	const extruded = extrudeTilesetTexture(scene, textureKey, size, size);
	const tileset = tilemap.addTilesetImage(
		textureKey + build.terrainLayerId,
		extruded.key,
		size,
		size,
		extruded.margin,
		extruded.spacing
	);
	if (!tileset) return null;
	const layer = tilemap.createBlankLayer(
		id + build.terrainLayerId,
		tileset,
		-build.extent.shiftOriginX * size,
		-build.extent.shiftOriginY * size
	);
	if (!layer) return null;
	layer.setDepth(layerDepth(scene, build.terrainLayerId));
	// A layer added while painting follows the visibility of the rest of the terrain layer.
	layer.setVisible(tilemapVisible(tilemap));
	return layer;
}

/** The tile layer of the `index`-th terrain or tileset of the catalog, made on first use. */
function tileLayerOf(
	scene: TerrainScene,
	tilemap: Phaser.Tilemaps.Tilemap,
	build: TerrainBuild,
	kind: 'terrain' | 'tileset',
	index: number
) {
	const layers = kind === 'terrain' ? build.terrainLayers : build.tilesetLayers;
	const existing = layers[index];
	if (existing) return existing;
	const id = (kind === 'terrain' ? build.catalog.terrainIds : build.catalog.tilesetIds)[index];
	const fallback = kind === 'terrain' ? fallbackTerrainKey : fallbackTilesetKey;
	const texture = index > 0 && scene.textures.exists(id) ? id : fallback;
	const layer = addTileLayer(scene, tilemap, build, id, texture) ?? undefined;
	layers[index] = layer;
	return layer;
}

/** Puts a tile number into a layer; one that its tileset does not hold is left out and counted. */
function putTile(layer: TileLayer, build: TerrainBuild, index: number, x: number, y: number): void {
	if (index >= 0 && index >= (layer.tileset[0]?.total ?? 0)) {
		build.skipped++;
		index = -1;
	}
	const tile = layer.getTileAt(x, y, true);
	if (tile && tile.index !== index) layer.putTileAt(index, x, y, false);
}

function putGrid(layer: TileLayer, build: TerrainBuild, values: Int32Array): void {
	const width = build.extent.mapWidth;
	for (let i = 0; i < values.length; i++) {
		if (values[i] >= 0) putTile(layer, build, values[i], i % width, Math.floor(i / width));
	}
}

function warnSkipped(build: TerrainBuild): void {
	if (build.skipped > 0) {
		console.warn(
			`[terrain] ${build.skipped} tiles of layer ${build.terrainLayerId} lie outside their tile sheets and are not drawn`
		);
		build.skipped = 0;
	}
}

/**
 * The tilemap of one terrain layer, or null when the map's tile size is not above 0 (nothing can
 * be drawn then). Only the tilesets and terrains the layer uses get a tile layer ("fallback-terrain"
 * always does); painting adds the others when they are first needed.
 */
export function buildTerrainTilemap(
	scene: TerrainScene,
	terrainLayer: TerrainLayer
): Phaser.Tilemaps.Tilemap | null {
	const tileSize = usableTileSize(scene.map);
	if (tileSize === null) {
		console.warn(
			`[terrain] Map ${scene.map.id} has tile size ${scene.map.tileSize}; its terrain is not drawn`
		);
		return null;
	}
	const catalog = catalogOf(scene, tileSize);
	const data = computeTerrainTiles(terrainLayer.terrainGrid, catalog);
	const tilemap = scene.make.tilemap({
		tileWidth: tileSize,
		tileHeight: tileSize,
		width: data.extent.mapWidth,
		height: data.extent.mapHeight
	});
	const build: TerrainBuild = {
		terrainLayerId: terrainLayer.id,
		tileSize,
		extent: data.extent,
		catalog,
		tilesetLayers: [],
		terrainLayers: [],
		skipped: 0
	};
	builds.set(tilemap, build);
	data.tiles.forEach((tiles, s) => {
		if (!tiles.some((tile) => tile >= 0)) return;
		const layer = tileLayerOf(scene, tilemap, build, 'tileset', s);
		if (layer) putGrid(layer, build, tiles);
	});
	data.variants.forEach((variants, t) => {
		if (t > 0 && !variants.some((variant) => variant >= 0)) return;
		const layer = tileLayerOf(scene, tilemap, build, 'terrain', t);
		if (layer) putGrid(layer, build, variants);
	});
	warnSkipped(build);
	return tilemap;
}

/** Every tile layer of terrain layer i gets depth -1000000 - i (i = 0 when not in the map). */
export function sortTerrainLayerDepths(scene: TerrainScene): void {
	for (const [id, tilemap] of Object.entries(scene.tilemapLayers)) {
		const depth = layerDepth(scene, id);
		for (const layer of tilemap.layers) layer.tilemapLayer?.setDepth(depth);
	}
}

function buildInto(scene: TerrainScene, terrainLayer: TerrainLayer): void {
	const tilemap = buildTerrainTilemap(scene, terrainLayer);
	if (tilemap) scene.tilemapLayers[terrainLayer.id] = tilemap;
	else delete scene.tilemapLayers[terrainLayer.id];
}

/** The tilemaps of every terrain layer of the scene's map. */
export function buildTerrainLayers(scene: TerrainScene): void {
	for (const terrainLayer of scene.map.terrainLayers ?? []) buildInto(scene, terrainLayer);
	sortTerrainLayerDepths(scene);
}

/** Builds one (new) terrain layer's tilemap. */
export function addTerrainLayer(scene: TerrainScene, terrainLayer: TerrainLayer): void {
	buildInto(scene, terrainLayer);
	sortTerrainLayerDepths(scene);
}

function setTilemapVisible(tilemap: Phaser.Tilemaps.Tilemap, visible: boolean): void {
	for (const layer of tilemap.layers) layer.tilemapLayer?.setVisible(visible);
}

/** Builds a terrain layer's tilemap again, keeping whether it is shown. */
export function rebuildTerrainLayer(scene: TerrainScene, terrainLayer: TerrainLayer): void {
	const old = scene.tilemapLayers[terrainLayer.id];
	const visible = tilemapVisible(old);
	old?.destroy();
	buildInto(scene, terrainLayer);
	sortTerrainLayerDepths(scene);
	const rebuilt = scene.tilemapLayers[terrainLayer.id];
	if (rebuilt) setTilemapVisible(rebuilt, visible);
}

/**
 * Redraws after one cell of the layer's grid was set to `value` (already written into the grid):
 * a terrain painted well inside the extent updates the nine tiles around the cell in place; every
 * other change rebuilds the layer.
 */
export function updateTerrainAround(
	scene: TerrainScene,
	terrainLayer: TerrainLayer,
	cell: { x: number; y: number },
	value: string | null | undefined
): void {
	const tilemap = scene.tilemapLayers[terrainLayer.id];
	const build = tilemap && builds.get(tilemap);
	// Painting a cell inside the extent the tilemap was built for leaves that extent as it is, so
	// it is not worked out again from the whole grid; a cell outside it fails the window test.
	const patch =
		build && terrainPatchAround(terrainLayer.terrainGrid, build.extent, build.catalog, cell.x, cell.y, value);
	if (!tilemap || !build || !patch) {
		console.log('Rebuilding the terrain');
		rebuildTerrainLayer(scene, terrainLayer);
		return;
	}
	patch.variants.forEach((nine, t) => {
		const layer = nine.some((v) => v >= 0)
			? tileLayerOf(scene, tilemap, build, 'terrain', t)
			: build.terrainLayers[t];
		if (!layer) return;
		for (let i = 0; i < 9; i++)
			putTile(layer, build, nine[i], patch.tileX - 1 + (i % 3), patch.tileY - 1 + Math.floor(i / 3));
	});
	for (const layer of build.tilesetLayers) if (layer) putTile(layer, build, -1, patch.tileX, patch.tileY);
	warnSkipped(build);
}

/**
 * The tile numbers of every tile layer of a terrain layer's tilemap that draws anything, by
 * layer name; layers without tiles are left out. Used to compare painting with a rebuild.
 */
export function terrainTileSnapshot(tilemap: Phaser.Tilemaps.Tilemap): Record<string, number[][]> {
	const result: Record<string, number[][]> = {};
	for (const layer of tilemap.layers) {
		const rows = layer.data.map((row) => row.map((tile) => tile?.index ?? -1));
		if (rows.some((row) => row.some((index) => index >= 0))) result[layer.name] = rows;
	}
	return result;
}
