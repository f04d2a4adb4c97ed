/** What the project assets page lists, and how its titles and headings read. */
import { matchesAnyField } from '../match-fields';
import { assetPackInfo, type AssetCategory, type AssetEntry } from '../registry';

export const assetListTitles: Readonly<Record<AssetCategory, string>> = Object.freeze({
	Animation: 'Animations',
	Image: 'Images',
	Audio: 'Audio',
	Tileset: 'Tilesets',
	Autotile: 'Autotiles',
	'Map object': 'Map objects',
	Player: 'Player',
	NPC: 'NPCs',
	'Dialogue layout': 'Dialogue layouts',
	'Choices layout': 'Choices layouts'
});

export function assetListTitle(category: AssetCategory | null): string {
	return category ? assetListTitles[category] : 'All assets';
}

/**
 * The entries of a category (all of them with none) that the search finds by name, pack name or
 * author; a blank search keeps them all.
 */
export function filterAssetEntries(
	entries: readonly AssetEntry[],
	category: AssetCategory | null,
	query: string
): AssetEntry[] {
	const inCategory =
		category === null ? [...entries] : entries.filter((entry) => entry.category === category);
	if (!query.trim()) return inCategory;
	return inCategory.filter((entry) => {
		const pack = assetPackInfo(entry);
		return matchesAnyField(query, [entry.name, pack.packName, pack.author]);
	});
}
