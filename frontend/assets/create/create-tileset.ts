/** What the create-tileset dialog makes. */
import { generateId, storyTilesets, type TilesetAsset } from '$model';
import { currentStory, idsOf } from '$model/stores/story-store';

/** The tile size a new tileset proposes: the one asked for, else the active map's, else 16. */
export function proposedTileSize(asked: unknown, mapTileSize: unknown): number {
	if (isTileSize(asked)) return asked;
	if (isTileSize(mapTileSize)) return mapTileSize;
	return 16;
}

function isTileSize(value: unknown): value is number {
	return typeof value === 'number' && Number.isFinite(value) && value > 0;
}

/** A fresh form of the tile size proposed. */
export function newTilesetForm(tileSize: number): TilesetAsset {
	return { id: '', name: '', tileSize, src: '', metadata: {} as TilesetAsset['metadata'] };
}

/** Adds the tileset and answers its id; a tile size that is not a positive number takes the fallback. */
export function createTileset(form: TilesetAsset, fallbackTileSize: number): string {
	const record: TilesetAsset = {
		id: generateId('tileset', idsOf(currentStory().terrainTilesets)),
		name: form.name.trim() || 'Untitled tileset',
		tileSize: isTileSize(form.tileSize) ? form.tileSize : fallbackTileSize,
		src: form.src,
		metadata: structuredClone(form.metadata ?? {}) as TilesetAsset['metadata']
	};
	storyTilesets.add(record);
	return record.id;
}
