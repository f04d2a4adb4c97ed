/** The asset categories the project navigation lists, in order, with their labels, icons and route segments. */
export const assetCategoryNav = [
	{ category: 'Tileset', label: 'Tilesets', icon: 'image', segment: 'tilesets' },
	{ category: 'Autotile', label: 'Autotiles', icon: 'image', segment: 'autotiles' },
	{ category: 'Map object', label: 'Map objects', icon: 'image', segment: 'map-objects' },
	{ category: 'Image', label: 'Images', icon: 'image', segment: 'images' },
	{ category: 'Animation', label: 'Animations', icon: 'image', segment: 'animations' },
	{ category: 'Audio', label: 'Audio', icon: 'headphones', segment: 'audio' },
	{ category: 'Player', label: 'Player', icon: 'deployed_code', segment: 'player' },
	{ category: 'NPC', label: 'NPCs', icon: 'deployed_code', segment: 'npcs' },
	{ category: 'Dialogue layout', label: 'Dialogue layouts', icon: 'web', segment: 'dialogue-layouts' },
	{ category: 'Choices layout', label: 'Choices layouts', icon: 'list_alt', segment: 'choices-layouts' }
] as const;

/**
 * The category highlighted on an assets path: the one its segment after "project-assets" names,
 * else the browser's chosen category.
 */
export function highlightedCategory(pathname: string, selected: string | null): string | null {
	const segments = pathname.split('/').filter(Boolean);
	const at = segments.indexOf('project-assets');
	const segment = at >= 0 ? segments[at + 1] : undefined;
	const named = assetCategoryNav.find((entry) => entry.segment === segment);
	return named ? named.category : selected;
}
