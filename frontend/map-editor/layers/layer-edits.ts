/**
 * The layer panel's edits. Each one reads the map record from the story at the moment it runs and
 * writes back only what it changes (names, order, one layer more or less), so cells painted since
 * the panel opened are never overwritten by an older copy.
 */
import { generateId } from '$model/ids';
import type { StoryMap, TerrainLayer } from '$model/map';
import { storyMaps } from '$model/stores/story-maps';
import { addTerrainLayer, sortTerrainLayerDepths, type TerrainScene } from '$runtime/terrain/terrain-layers';
import type { CommandManager, MapEditorCommand } from '../command-manager.svelte';

/** What the edits need of the scene showing the map (none when the game is not running). */
export interface LayerScene {
	map: StoryMap;
	tilemapLayers: Record<string, { destroy(): void }>;
}

export const newLayerName = 'New layer';

/** Writes the layers into the map's record and hands the record to its scene. */
function save(mapId: string, layers: TerrainLayer[], scene: LayerScene | null): StoryMap | null {
	const current = storyMaps.findMap(mapId);
	if (!current) return null;
	const record: StoryMap = { ...current, terrainLayers: structuredClone($stateSnapshotSafe(layers)) };
	storyMaps.updateMap(record);
	if (scene) scene.map = record;
	return record;
}

/** Plain data of possibly proxied layers (structuredClone refuses proxies). */
function $stateSnapshotSafe(layers: TerrainLayer[]): TerrainLayer[] {
	return JSON.parse(JSON.stringify(layers)) as TerrainLayer[];
}

function layersOf(mapId: string): TerrainLayer[] | null {
	const map = storyMaps.findMap(mapId);
	return map ? [...(map.terrainLayers ?? [])] : null;
}

/** Puts a new, empty layer on top; answers its id, or null when the map is gone. */
export function addLayer(mapId: string, scene: LayerScene | null): string | null {
	const layers = layersOf(mapId);
	if (!layers) return null;
	const layer: TerrainLayer = {
		id: generateId(
			'terrain-layer',
			layers.map((entry) => entry.id)
		),
		name: newLayerName,
		terrainGrid: {}
	};
	layers.unshift(layer);
	save(mapId, layers, scene);
	if (scene) addTerrainLayer(scene as unknown as TerrainScene, layer);
	return layer.id;
}

export function renameLayer(mapId: string, layerId: string, name: string, scene: LayerScene | null): void {
	const layers = layersOf(mapId);
	if (!layers) return;
	save(
		mapId,
		layers.map((layer) => (layer.id === layerId ? { ...layer, name } : layer)),
		scene
	);
}

/** Orders the layers by the ids given; layers not named keep their place after them. */
export function reorderLayers(mapId: string, orderedIds: readonly string[], scene: LayerScene | null): void {
	const layers = layersOf(mapId);
	if (!layers) return;
	const byId = new Map(layers.map((layer) => [layer.id, layer]));
	const ordered = orderedIds.flatMap((id) => (byId.has(id) ? [byId.get(id)!] : []));
	const rest = layers.filter((layer) => !orderedIds.includes(layer.id));
	save(mapId, [...ordered, ...rest], scene);
	if (scene) sortTerrainLayerDepths(scene as unknown as TerrainScene);
}

function removeFromScene(scene: LayerScene | null, layerId: string): void {
	if (!scene) return;
	scene.tilemapLayers[layerId]?.destroy();
	delete scene.tilemapLayers[layerId];
}

/**
 * Deletes a layer with its cells. With a history it is one undoable command: undo puts the layer
 * back at its place, with the cells it had when deleted.
 */
export function deleteLayer(
	mapId: string,
	layerId: string,
	scene: LayerScene | null,
	history: CommandManager | null
): void {
	const layers = layersOf(mapId);
	const index = layers?.findIndex((layer) => layer.id === layerId) ?? -1;
	if (!layers || index < 0) return;
	const removed = layers[index];
	const command: MapEditorCommand = {
		execute() {
			const now = layersOf(mapId);
			if (!now) return;
			save(
				mapId,
				now.filter((layer) => layer.id !== layerId),
				scene
			);
			removeFromScene(scene, layerId);
		},
		undo() {
			const now = layersOf(mapId);
			if (!now || now.some((layer) => layer.id === layerId)) return;
			now.splice(Math.min(index, now.length), 0, removed);
			const record = save(mapId, now, scene);
			const restored = record?.terrainLayers.find((layer) => layer.id === layerId);
			if (scene && restored) addTerrainLayer(scene as unknown as TerrainScene, restored);
		}
	};
	if (history) history.commitAndExecute(command);
	else command.execute();
}
