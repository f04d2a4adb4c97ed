/** The categories the story's autotiles and map objects carry in their metadata, for the palettes' filters. */
import { derived, type Readable } from 'svelte/store';
import { storyMapObjects, storyTerrains } from '$model';

function categoryOf(record: unknown): unknown {
	if (typeof record !== 'object' || record === null) return undefined;
	const metadata = (record as { metadata?: unknown }).metadata;
	return typeof metadata === 'object' && metadata !== null
		? (metadata as { category?: unknown }).category
		: undefined;
}

/** Every non-empty text category of the lists, once each, sorted. */
export function categoriesOf(...lists: (readonly unknown[] | null | undefined)[]): string[] {
	const found = new Set<string>();
	for (const list of lists) {
		if (!Array.isArray(list)) continue;
		for (const record of list) {
			const category = categoryOf(record);
			if (typeof category === 'string' && category !== '') found.add(category);
		}
	}
	return [...found].sort();
}

export const storyCategories: Readable<string[]> = derived(
	[storyTerrains, storyMapObjects],
	([terrains, mapObjects]) => categoriesOf(terrains, mapObjects)
);
