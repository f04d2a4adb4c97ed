/**
 * Asset references (the file names kept in the story) and the URLs the game loads them from.
 * `startGame` fills `assetUrlMap` for the open project; the standalone player leaves it empty and
 * its references are URLs already.
 */
import { get, writable } from 'svelte/store';
import type { Story } from '$model';
import { folderAssetUrlSource, gameSeams } from './game-seams';

export type AssetUrlMap = Record<string, string>;

export const assetUrlMap = writable<AssetUrlMap>({});

/** A reference that is a URL already ("data:" sheets of older stories, "blob:" URLs): never looked up. */
export function isInlineAssetUrl(reference: string): boolean {
	return /^(data|blob):/i.test(reference);
}

/** A URL for an asset reference of a project folder, or null. */
export async function loadAssetUrl(reference: string, folder: string): Promise<string | null> {
	if (isInlineAssetUrl(reference)) return reference;
	const own = folderAssetUrlSource(folder);
	if (own) return own.getAssetUrl(reference);
	return gameSeams.projectAssets.getAssetUrl(folder, reference);
}

/**
 * URLs for every file of the project's assets folder and every reference the story uses, looked
 * up in parallel. References without a URL are left out, so loaders try the reference itself;
 * so are "data:" and "blob:" references, which are URLs already.
 */
export async function buildAssetUrlMap(folder: string, story: Story): Promise<AssetUrlMap> {
	const assets = gameSeams.projectAssets;
	const listed = await assets.listAssetFiles(folder).catch((error) => {
		console.warn('[runtime] Could not list asset files', error);
		return [] as string[];
	});
	let used: string[] = [];
	try {
		used = assets.collectUsedAssetRefs(story);
	} catch (error) {
		console.warn('[runtime] Could not collect used asset references', error);
	}
	const references = [...new Set([...listed, ...used])].filter(
		(ref) => typeof ref === 'string' && ref && !isInlineAssetUrl(ref)
	);
	const urls = await Promise.all(
		references.map((ref) =>
			loadAssetUrl(ref, folder).catch((error) => {
				console.warn('[runtime] Could not get an asset URL for', ref, error);
				return null;
			})
		)
	);
	const map: AssetUrlMap = {};
	references.forEach((ref, index) => {
		const url = urls[index];
		if (url) map[ref] = url;
	});
	return map;
}

/** The URL to load a reference from: its entry in the map, else the reference itself. */
export function toURL(map: AssetUrlMap, reference: string | null | undefined): string {
	if (!reference) return '';
	return map[reference] ?? reference;
}

/** `toURL` over the current `assetUrlMap`. */
export function lookupAssetUrl(reference: string | null | undefined): string {
	return toURL(get(assetUrlMap), reference);
}
