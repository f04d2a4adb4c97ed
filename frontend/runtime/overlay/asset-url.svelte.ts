/**
 * Loadable URLs of the asset references the boxes draw (nine-slice images, portraits).
 * In the editor the reference is an asset of the open project (page context "folder_name"); in
 * the player there is no project and references are URLs already.
 */
import { getContext } from 'svelte';
import type { LayoutBackground } from '$model';
import { loadAssetUrl } from '../asset-urls';
import { nineSliceSource } from './layout-css';

/** The page context key naming the open project's folder. */
export const folderNameContextKey = 'folder_name';

export async function resolveOverlayAssetUrl(
	reference: string,
	folder: string | undefined
): Promise<string | null> {
	if (/^(blob|data):/i.test(reference) || !folder) return reference;
	return loadAssetUrl(reference, folder);
}

/** Tracks the resolved image URL of `background()`; null while resolving, or when there is none. */
export function backgroundImageUrl(background: () => LayoutBackground | null | undefined): {
	readonly url: string | null;
} {
	const folder = getContext<string | undefined>(folderNameContextKey);
	let url = $state<string | null>(null);
	$effect(() => {
		const reference = nineSliceSource(background());
		url = null;
		if (!reference) return;
		let current = true;
		resolveOverlayAssetUrl(reference, folder)
			.then((resolved) => {
				if (current) url = resolved;
			})
			.catch((error) => {
				console.warn('[overlay] Could not resolve a layout background image', reference, error);
			});
		return () => {
			current = false;
		};
	});
	return {
		get url() {
			return url;
		}
	};
}
