/**
 * Every asset reference a story uses, for the game's URL map and the web export. The order is
 * fixed (the export writes files in it) and duplicates stay: two records using one file give its
 * reference twice.
 */
import type { Portrait, Story } from '$model';
import { resolvePortrait } from '$runtime/dialogue/resolve';

const isRecord = (value: unknown): value is Record<string, unknown> =>
	typeof value === 'object' && value !== null && !Array.isArray(value);

function recordsOf(holder: unknown, key: string): Record<string, unknown>[] {
	const list = isRecord(holder) ? holder[key] : undefined;
	return Array.isArray(list) ? list.filter(isRecord) : [];
}

/** The `src` of a layout background when it is a nine-slice one. */
function nineSliceSource(background: unknown): unknown {
	return isRecord(background) && background.type === 'nine-slice' ? background.src : undefined;
}

/**
 * In order: map objects' `src`; autotiles' `terrainSrc`, then their `autoTilesetSrc`; tilesets'
 * `src`; animations' `url`; audio `key`s; images' `url`; the picture of each portrait of the
 * player, then of each character; dialogue layouts' nine-slice text box and name box backgrounds;
 * choices layouts' nine-slice backgrounds; the `assetKeys` of every enabled plug-in record.
 * Values that are not strings are left out.
 */
export function collectUsedAssetRefs(story: Story | null | undefined): string[] {
	const found: unknown[] = [];
	const mapObjects = recordsOf(story, 'mapObjects');
	const autotiles = recordsOf(story, 'terrains');
	for (const object of mapObjects) found.push(object.src);
	for (const autotile of autotiles) found.push(autotile.terrainSrc);
	for (const autotile of autotiles) found.push(autotile.autoTilesetSrc);
	for (const tileset of recordsOf(story, 'terrainTilesets')) found.push(tileset.src);
	for (const animation of recordsOf(story, 'animations')) found.push(animation.url);
	for (const audio of recordsOf(story, 'audio')) found.push(audio.key);
	for (const image of recordsOf(story, 'images')) found.push(image.url);

	const portraitOwners = [story?.player, ...recordsOf(story, 'characters')];
	for (const owner of portraitOwners) {
		for (const portrait of recordsOf(owner, 'portraits')) {
			found.push(resolvePortrait(story as Story, portrait as unknown as Portrait)?.src);
		}
	}

	const gameUI = story?.gameUI;
	for (const layout of recordsOf(gameUI, 'dialogLayouts')) {
		found.push(nineSliceSource(isRecord(layout.textBox) ? layout.textBox.background : undefined));
		found.push(nineSliceSource(isRecord(layout.nameBox) ? layout.nameBox.background : undefined));
	}
	for (const layout of recordsOf(gameUI, 'choiceLayouts')) found.push(nineSliceSource(layout.background));

	for (const plugin of recordsOf(story, 'plugins')) {
		if (plugin.enabled !== true || !Array.isArray(plugin.assetKeys)) continue;
		found.push(...plugin.assetKeys);
	}
	return found.filter((value): value is string => typeof value === 'string');
}
