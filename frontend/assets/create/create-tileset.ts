/** What the create-tileset dialog makes. */
import type { TilesetAsset } from '$model';
import { storyRecordTarget, type RecordTarget } from './record-target';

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
export function createTileset(
	form: TilesetAsset,
	fallbackTileSize: number,
	target: RecordTarget = storyRecordTarget
): string {
	const record: TilesetAsset = {
		id: target.newId('tilesets'),
		name: form.name.trim() || 'Untitled tileset',
		tileSize: isTileSize(form.tileSize) ? form.tileSize : fallbackTileSize,
		src: form.src,
		metadata: structuredClone(form.metadata ?? {}) as TilesetAsset['metadata']
	};
	target.add({ tilesets: [record] });
	return record.id;
}
