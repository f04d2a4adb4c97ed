/**
 * The category vocabulary of packs, shared by the pack browser, the import and the pack maker.
 * "asset-pack-settings" is the maker's page for the pack's own details, not an asset category.
 */
import type { PackCollectionKey } from './pack-format';

export const assetPackCategories = [
	'asset-pack-settings',
	'tilesets',
	'autotiles',
	'map-objects',
	'npcs',
	'images',
	'animations',
	'audio'
] as const;

export type AssetPackCategory = Exclude<(typeof assetPackCategories)[number], 'asset-pack-settings'>;
export type AssetPackPage = (typeof assetPackCategories)[number];

export const categoryLabels: Readonly<Record<AssetPackPage, string>> = Object.freeze({
	'asset-pack-settings': 'Asset pack',
	tilesets: 'Tilesets',
	autotiles: 'Autotiles',
	'map-objects': 'Map objects',
	npcs: 'NPCs',
	images: 'Images',
	animations: 'Animations',
	audio: 'Audio'
});

export const categorySingularLabels: Readonly<Record<AssetPackPage, string>> = Object.freeze({
	'asset-pack-settings': 'Asset pack',
	tilesets: 'Tileset',
	autotiles: 'Autotile',
	'map-objects': 'Object',
	npcs: 'NPC',
	images: 'Image',
	animations: 'Animation',
	audio: 'Audio'
});

/** Names of the Material Symbols Outlined font. */
export const categoryIcons: Readonly<Record<AssetPackPage, string>> = Object.freeze({
	'asset-pack-settings': 'settings',
	tilesets: 'image',
	autotiles: 'image',
	'map-objects': 'image',
	npcs: 'deployed_code',
	images: 'image',
	animations: 'image',
	audio: 'headphones'
});

export function categoryToCollectionKey(category: AssetPackCategory): PackCollectionKey {
	return category === 'map-objects' ? 'mapObjects' : category;
}

export function collectionKeyToCategory(key: PackCollectionKey): AssetPackCategory {
	return key === 'mapObjects' ? 'map-objects' : key;
}

export function isAssetCategory(category: AssetPackPage): category is AssetPackCategory {
	return category !== 'asset-pack-settings';
}

/** The category (or the settings page) equal to a text, else undefined. */
export function findAssetPackCategory(text: unknown): AssetPackPage | undefined {
	return assetPackCategories.find((category) => category === text);
}
