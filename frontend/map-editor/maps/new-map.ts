/** The create-map dialog's defaults and the record it adds. */
import { generateId } from '$model/ids';
import { newMapTemplate, type StoryMap } from '$model/map';

export const defaultNewMapTileSize = 16;
/** Smaller tiles make no usable grid (0 gives no geometry at all). */
export const minMapTileSize = 4;
export const mapNameMaxLength = 40;
export const tileSizeOptions = [8, 16, 32, 48, 64] as const;

export function defaultMapName(mapCount: number): string {
	return `Map ${mapCount + 1}`;
}

/**
 * A tile size the map can use: a blank or unreadable entry gives the default; anything else is
 * rounded to a whole number of pixels, and at least the minimum.
 */
export function usableTileSize(value: unknown): number {
	const number = typeof value === 'string' ? Number(value.trim() || NaN) : Number(value);
	if (value === null || value === undefined || !Number.isFinite(number)) return defaultNewMapTileSize;
	return Math.max(minMapTileSize, Math.round(number));
}

/** A deep copy of the template with its own id (unique among the ids given), name and tile size. */
export function makeNewMap(name: string, tileSize: unknown, usedIds: Iterable<string>): StoryMap {
	const map = structuredClone(newMapTemplate) as StoryMap;
	map.id = generateId('map', usedIds);
	map.name = name.trim() ? name.slice(0, mapNameMaxLength) : 'Untitled map';
	map.tileSize = usableTileSize(tileSize);
	return map;
}
