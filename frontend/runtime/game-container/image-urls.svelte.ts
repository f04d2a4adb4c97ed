/**
 * URLs of the in-game images' asset references: the game's asset URL map first, then a URL
 * resolved once per reference for the open project (page context "folder_name"), else the
 * reference itself (the player's references are URLs already).
 */
import { getContext } from 'svelte';
import { fromStore } from 'svelte/store';
import { assetUrlMap, loadAssetUrl } from '../asset-urls';
import { folderNameContextKey } from '../overlay/asset-url.svelte';

export function inGameImageUrls(references: () => string[]): { urlOf(reference: string): string } {
	const folder = getContext<string | undefined>(folderNameContextKey);
	const known = fromStore(assetUrlMap);
	const resolved = $state<Record<string, string>>({});
	// Asked once per reference; not reactive on purpose.
	const asked: Record<string, true> = {};

	$effect(() => {
		if (!folder) return;
		for (const reference of references()) {
			if (!reference || asked[reference] || known.current[reference] || resolved[reference]) continue;
			asked[reference] = true;
			loadAssetUrl(reference, folder)
				.then((url) => {
					if (url) resolved[reference] = url;
				})
				.catch((error) => console.warn('[overlay] Could not resolve an in-game image', reference, error));
		}
	});

	return {
		urlOf: (reference) => known.current[reference] ?? resolved[reference] ?? reference
	};
}
