/**
 * What a maker record's thumbnail draws. Like a pack entry's preview, but the references stay
 * workspace references: `AssetThumbnail` resolves them through the page's "folder_name".
 */
import {
	autotilePreview,
	buildMapObjectPreview,
	characterPreview,
	toPreviewAnimation,
	type AssetPreview
} from '$assets/previews/asset-preview';
import type { MakerAssetEntry } from './project/maker-records';

const text = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null);

export function getMakerAssetPreview(entry: MakerAssetEntry, animations: readonly unknown[]): AssetPreview {
	const data = entry.data;
	switch (entry.category) {
		case 'audio':
			return { type: 'audio', audioKey: text(data.key), icon: 'graphic_eq' };
		case 'animations':
			return { type: 'animation', animation: toPreviewAnimation(data), icon: 'animation' };
		case 'images':
			return { type: 'image', src: text(data.url), icon: 'image' };
		case 'tilesets':
			return { type: 'image', src: text(data.src), icon: 'grid_view' };
		case 'autotiles':
			return autotilePreview(data);
		case 'map-objects':
			return buildMapObjectPreview(data);
		case 'npcs':
			return characterPreview(data, animations);
	}
}
