/**
 * The asset categories: the story collection each keeps its records in and the route segment of
 * the project assets browser that shows it.
 */

export type AssetCategory =
	| 'Animation'
	| 'Image'
	| 'Audio'
	| 'Tileset'
	| 'Autotile'
	| 'Map object'
	| 'Player'
	| 'NPC'
	| 'Dialogue layout'
	| 'Choices layout';

/** Every category, in the order of the category table. */
export const assetCategories: readonly AssetCategory[] = Object.freeze([
	'Animation',
	'Image',
	'Audio',
	'Tileset',
	'Autotile',
	'Map object',
	'Player',
	'NPC',
	'Dialogue layout',
	'Choices layout'
]);

/**
 * Where a category's records live: a key of the story, or a key of the story's `gameUI` for the
 * layouts. The player is one record, not a list.
 */
export const categoryCollections: Readonly<
	Record<AssetCategory, { holder: 'story' | 'gameUI'; key: string }>
> = Object.freeze({
	Animation: { holder: 'story', key: 'animations' },
	Image: { holder: 'story', key: 'images' },
	Audio: { holder: 'story', key: 'audio' },
	Tileset: { holder: 'story', key: 'terrainTilesets' },
	Autotile: { holder: 'story', key: 'terrains' },
	'Map object': { holder: 'story', key: 'mapObjects' },
	Player: { holder: 'story', key: 'player' },
	NPC: { holder: 'story', key: 'characters' },
	'Dialogue layout': { holder: 'gameUI', key: 'dialogLayouts' },
	'Choices layout': { holder: 'gameUI', key: 'choiceLayouts' }
});

export const categoryRouteSegments: Readonly<Record<AssetCategory, string>> = Object.freeze({
	Animation: 'animations',
	Image: 'images',
	Audio: 'audio',
	Tileset: 'tilesets',
	Autotile: 'autotiles',
	'Map object': 'map-objects',
	Player: 'player',
	NPC: 'npcs',
	'Dialogue layout': 'dialogue-layouts',
	'Choices layout': 'choices-layouts'
});

const categoriesBySegment = new Map<string, AssetCategory>(
	assetCategories.map((category) => [categoryRouteSegments[category], category])
);

export function isAssetCategory(value: unknown): value is AssetCategory {
	return typeof value === 'string' && (assetCategories as readonly string[]).includes(value);
}

export function categoryToRouteSegment(category: AssetCategory): string {
	return categoryRouteSegments[category];
}

/** The category a route segment names; null for an empty segment or one that names none. */
export function routeSegmentToCategory(segment: string | null | undefined): AssetCategory | null {
	if (typeof segment !== 'string' || segment === '') return null;
	return categoriesBySegment.get(segment) ?? null;
}
