/** What the palettes list: assets split by the map's tile size, filtered by search and category. */
import { matchesAnyField } from '$assets/match-fields';
import type { StoryMap } from '$model/map';

/** The tile size the palettes compare against: the map's, 16 when there is no map. */
export function paletteTileSize(map: Pick<StoryMap, 'tileSize'> | null | undefined): number {
	return map?.tileSize ?? 16;
}

interface Searchable {
	name?: string;
	metadata?: { packName?: string; author?: string };
}

/** Whether an asset is found by the search (everything is, for a blank query). */
export function matchesAssetSearch(query: string, asset: Searchable): boolean {
	if (!query.trim()) return true;
	return matchesAnyField(query, [asset.name, asset.metadata?.packName, asset.metadata?.author]);
}

/** Assets of the map's tile size first, the others after them. */
export function splitByTileSize<T extends { tileSize: number }>(
	assets: readonly T[],
	tileSize: number
): { compatible: T[]; incompatible: T[] } {
	return {
		compatible: assets.filter((asset) => asset.tileSize === tileSize),
		incompatible: assets.filter((asset) => asset.tileSize !== tileSize)
	};
}

export const allCategories = 'all';

/** A map object is listed in the chosen category ("all" or none lists every one). */
export function inCategory(asset: { metadata?: unknown }, category: string | null): boolean {
	if (!category || category === allCategories) return true;
	const metadata = asset.metadata as { category?: unknown } | undefined;
	return metadata?.category === category;
}
