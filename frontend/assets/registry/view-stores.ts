/** What the project assets browser shows: the chosen category, the search text, grid or rows, the open record. */
import { writable } from 'svelte/store';
import type { AssetCategory } from './asset-categories';
import type { AssetEntry } from './asset-entry';

export type AssetViewMode = 'grid' | 'row';

export const selectedCategory = writable<AssetCategory | null>(null);
export const searchQuery = writable('');
export const viewMode = writable<AssetViewMode>('grid');
export const selectedAsset = writable<AssetEntry | null>(null);

/** Forgets the category, the search text and the open record (the user left the project pages). */
export function resetAssetBrowserSelection(): void {
	selectedCategory.set(null);
	searchQuery.set('');
	selectedAsset.set(null);
}
