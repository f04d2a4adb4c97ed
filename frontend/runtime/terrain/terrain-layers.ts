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
	grownExtent,
	makeTerrainCatalog,
	terrainPatchFor,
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
 * always does); painting adds the others when they are first needed. `cover` makes the tilemap
 * hold that extent too (room for painting to go on in place).
 */
export function buildTerrainTilemap(
	scene: TerrainScene,
	terrainLayer: TerrainLayer,
	cover?: TerrainExtent
): Phaser.Tilemaps.Tilemap | null {
	const tileSize = usableTileSize(scene.map);
	if (tileSize === null) {
		console.warn(
			`[terrain] Map ${scene.map.id} has tile size ${scene.map.tileSize}; its terrain is not drawn`
		);
		return null;
	}
	const catalog = catalogOf(scene, tileSize);
	const data = computeTerrainTiles(terrainLayer.terrainGrid, catalog, cover);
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

function buildInto(scene: TerrainScene, terrainLayer: TerrainLayer, cover?: TerrainExtent): void {
	const tilemap = buildTerrainTilemap(scene, terrainLayer, cover);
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

/** Builds a terrain layer's tilemap again (holding `cover` too, when given), keeping whether it is shown. */
export function rebuildTerrainLayer(
	scene: TerrainScene,
	terrainLayer: TerrainLayer,
	cover?: TerrainExtent
): void {
	const old = scene.tilemapLayers[terrainLayer.id];
	const visible = tilemapVisible(old);
	old?.destroy();
	buildInto(scene, terrainLayer, cover);
	sortTerrainLayerDepths(scene);
	const rebuilt = scene.tilemapLayers[terrainLayer.id];
	if (rebuilt) setTilemapVisible(rebuilt, visible);
}

/** Whether the tilesets, terrains and loaded textures a tilemap was built with are still the scene's. */
function catalogCurrent(scene: TerrainScene, catalog: TerrainCatalog): boolean {
	const tilesets = scene.story?.terrainTilesets ?? [];
	const terrains = scene.story?.terrains ?? [];
	if (tilesets.length + 1 !== catalog.tilesetIds.length || terrains.length + 1 !== catalog.terrainIds.length)
		return false;
	for (let i = 0; i < tilesets.length; i++) {
		const id = tilesets[i]?.id;
		if (id !== catalog.tilesetIds[i + 1]) return false;
		if ((catalog.tilesetSheets[i + 1] !== null) !== scene.textures.exists(id)) return false;
	}
	for (let i = 0; i < terrains.length; i++) if (terrains[i]?.id !== catalog.terrainIds[i + 1]) return false;
	return true;
}

/**
 * Redraws after `cells` of the layer's grid were painted or erased (the grid already holds their
 * values): each cell and the variants of its neighbours are drawn again in place, whatever the
 * cells hold, so the cost follows the cells painted, not the size of the layer. The layer is built
 * again only when the tilemap cannot hold the change: a painted cell outside the tilemap (it is
 * built again with room to go on in place, see `grownExtent`), or tilesets, terrains or textures
 * that changed since it was built.
 */
export function updateTerrainCells(
	scene: TerrainScene,
	terrainLayer: TerrainLayer,
	cells: readonly { x: number; y: number }[]
): void {
	if (cells.length === 0) return;
	const tilemap = scene.tilemapLayers[terrainLayer.id];
	const build = tilemap && builds.get(tilemap);
	if (!tilemap || !build || !catalogCurrent(scene, build.catalog)) {
		console.log('Rebuilding the terrain');
		rebuildTerrainLayer(scene, terrainLayer);
		return;
	}
	const patch = terrainPatchFor(terrainLayer.terrainGrid, build.extent, build.catalog, cells);
	if (!patch) {
		console.log('Rebuilding the terrain');
		rebuildTerrainLayer(scene, terrainLayer, grownExtent(build.extent, cells));
		return;
	}
	const terrainCount = build.catalog.terrainIds.length;
	const tilesetCount = build.catalog.tilesetIds.length;
	for (const draw of patch.draws) {
		for (let t = 0; t < terrainCount; t++) {
			const variant = t === draw.terrain ? draw.variant : -1;
			const layer = variant >= 0 ? tileLayerOf(scene, tilemap, build, 'terrain', t) : build.terrainLayers[t];
			if (layer) putTile(layer, build, variant, draw.tileX, draw.tileY);
		}
		if (!draw.painted) continue;
		for (let s = 0; s < tilesetCount; s++) {
			const tile = s === draw.tileset ? draw.tile : -1;
			const layer = tile >= 0 ? tileLayerOf(scene, tilemap, build, 'tileset', s) : build.tilesetLayers[s];
			if (layer) putTile(layer, build, tile, draw.tileX, draw.tileY);
		}
	}
	warnSkipped(build);
}

/**
 * Redraws after one cell of the layer's grid was set to `value` (already written into the grid):
 * the cell and its neighbours in place (`updateTerrainCells`).
 */
export function updateTerrainAround(
	scene: TerrainScene,
	terrainLayer: TerrainLayer,
	cell: { x: number; y: number },
	value: string | null | undefined
): void {
	void value;
	updateTerrainCells(scene, terrainLayer, [cell]);
}

/**
 * The tile numbers every tile layer of a terrain layer's tilemap draws, by layer name and grid
 * cell ("x,y"); empty tiles and layers without tiles are left out, so two tilemaps of the same
 * cells compare equal whatever room either has around them. Used to compare painting with a
 * rebuild.
 */
export function terrainTileSnapshot(
	tilemap: Phaser.Tilemaps.Tilemap
): Record<string, Record<string, number>> {
	const build = builds.get(tilemap);
	const shiftX = build?.extent.shiftOriginX ?? 0;
	const shiftY = build?.extent.shiftOriginY ?? 0;
	const result: Record<string, Record<string, number>> = {};
	for (const layer of tilemap.layers) {
		const tiles: Record<string, number> = {};
		let any = false;
		layer.data.forEach((row, ty) =>
			row.forEach((tile, tx) => {
				const index = tile?.index ?? -1;
				if (index < 0) return;
				tiles[`${tx - shiftX},${ty - shiftY}`] = index;
				any = true;
			})
		);
		if (any) result[layer.name] = tiles;
	}
	return result;
}
