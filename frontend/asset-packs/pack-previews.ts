/**
 * Thumbnails of pack entries: the asset library's preview descriptors with each file reference
 * resolved to an object URL of the pack's own file. A reference the pack lacks resolves to
 * nothing, so a preview never loads from outside the pack.
 */
import {
	autotilePreview,
	buildMapObjectPreview,
	characterPreview,
	toPreviewAnimation,
	type AssetPreview
} from '$assets/previews/asset-preview';
import { isDataUrl } from './data-url';
import type { PackEntry, ParsedAssetPack } from './pack-format';
import { packFileReference } from './pack-paths';
import { readPackRecord } from './pack-records';
import { getPackFileUrl } from './pack-reader';

/** The object URL of the pack file a reference names; null when it names none the pack holds. */
function fileUrl(pack: ParsedAssetPack, reference: unknown): string | null {
	const path = packFileReference(reference);
	return path === null ? null : getPackFileUrl(pack, path) || null;
}

/**
 * An NPC's preview: the first usable animation of the pack (by its set's slots, then its list), an
 * object URL made only for that one. An animation whose file the pack lacks counts only when its
 * reference is a "data:" URL, which carries the picture itself.
 */
function npcPreview(entry: PackEntry, pack: ParsedAssetPack): AssetPreview {
	const animations = Array.isArray(pack.manifest.assets.animations) ? pack.manifest.assets.animations : [];
	const catalogue = animations.flatMap((value, index) => {
		const record = readPackRecord('animations', value, index);
		if (!record) return [];
		const path = packFileReference(record.url);
		const url = path !== null && pack.files.has(path) ? path : isDataUrl(record.url) ? record.url : '';
		return [{ ...record, url }];
	});
	const preview = characterPreview(entry.data, catalogue);
	if (preview.animation && !isDataUrl(preview.animation.src)) {
		const url = fileUrl(pack, preview.animation.src);
		preview.animation = url ? { ...preview.animation, src: url } : null;
	}
	return preview;
}

/** What the thumbnail of a pack entry draws. */
export function getPackEntryPreview(entry: PackEntry, pack: ParsedAssetPack): AssetPreview {
	const data = entry.data;
	switch (entry.category) {
		case 'audio':
			return { type: 'audio', audioKey: fileUrl(pack, data.key), icon: 'graphic_eq' };
		case 'animations':
			return {
				type: 'animation',
				animation: toPreviewAnimation({ ...data, url: fileUrl(pack, data.url) }),
				icon: 'animation'
			};
		case 'images':
			return { type: 'image', src: fileUrl(pack, data.url), icon: 'image' };
		case 'tilesets':
			return { type: 'image', src: fileUrl(pack, data.src), icon: 'grid_view' };
		case 'autotiles':
			return autotilePreview({ ...data, terrainSrc: fileUrl(pack, data.terrainSrc) });
		case 'map-objects':
			return buildMapObjectPreview({ ...data, src: fileUrl(pack, data.src) });
		case 'npcs':
			return npcPreview(entry, pack);
	}
}
