/**
 * The project assets page's address and what it selects: "<assets route>/<segment>/<asset id>",
 * where the last one or two parts may be missing. The page follows its address: a category
 * segment chooses the list, an id that a listed record has opens its detail page.
 */
import {
	categoryToRouteSegment,
	routeSegmentToCategory,
	type AssetCategory,
	type AssetEntry
} from '../registry';

export interface AssetRoute {
	category: AssetCategory | null;
	/** The decoded asset id; null when the address has none (or it does not decode). */
	assetId: string | null;
}

/** Reads the category and the asset id after "project-assets" in a path. */
export function parseAssetRoute(pathname: string): AssetRoute {
	const segments = pathname.split('/').filter(Boolean);
	const at = segments.indexOf('project-assets');
	if (at < 0) return { category: null, assetId: null };
	const category = routeSegmentToCategory(segments[at + 1]);
	const raw = segments[at + 2];
	let assetId: string | null = null;
	if (raw !== undefined) {
		try {
			assetId = decodeURIComponent(raw);
		} catch {
			assetId = null;
		}
	}
	return { category, assetId };
}

/** The list of a category. */
export function assetListAddress(assetsRoute: string, category: AssetCategory): string {
	return `${assetsRoute}/${categoryToRouteSegment(category)}`;
}

/** The detail page of a record. */
export function assetAddress(assetsRoute: string, category: AssetCategory, id: string): string {
	return `${assetListAddress(assetsRoute, category)}/${encodeURIComponent(id)}`;
}

export interface AssetRouteState {
	selectedCategory: AssetCategory | null;
	selectedAsset: AssetEntry | null;
}

export interface AssetRouteOutcome extends AssetRouteState {
	/** An address that replaces the current one (no new history entry), or null. */
	replaceWith: string | null;
}

/**
 * What an address selects, from the current selection and the listed entries: with no category
 * in the address the chosen category stays (with none chosen, the Animation list opens in place
 * of the address); an id opens the listed record with that category and id, and anything else
 * (no id, an id no listed record has, a hidden record) shows the list. The selected entry is
 * kept as it is when it already names the same record.
 */
export function routeToState(
	route: AssetRoute,
	state: AssetRouteState,
	entries: readonly AssetEntry[],
	assetsRoute: string
): AssetRouteOutcome {
	let selectedCategory = state.selectedCategory;
	let replaceWith: string | null = null;
	if (route.category === null) {
		if (selectedCategory === null) {
			selectedCategory = 'Animation';
			replaceWith = assetListAddress(assetsRoute, 'Animation');
		}
	} else if (route.category !== selectedCategory) {
		selectedCategory = route.category;
	}
	if (route.category === null || route.assetId === null) {
		return { selectedCategory, selectedAsset: null, replaceWith };
	}
	const found = entries.find((entry) => entry.category === route.category && entry.id === route.assetId);
	if (!found) return { selectedCategory, selectedAsset: null, replaceWith };
	const current = state.selectedAsset;
	const same = current !== null && current.category === found.category && current.id === found.id;
	return { selectedCategory, selectedAsset: same ? current : found, replaceWith };
}

/** Where the detail page's back button goes: the route's list, else the shown asset's, else animations. */
export function backAddress(
	assetsRoute: string,
	route: AssetRoute,
	shown: Pick<AssetEntry, 'category'> | null
): string {
	return assetListAddress(assetsRoute, route.category ?? shown?.category ?? 'Animation');
}
