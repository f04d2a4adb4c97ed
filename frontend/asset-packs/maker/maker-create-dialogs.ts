/**
 * The create dialogs of the maker's categories, as the page opens them. The dialogs register
 * themselves here when they mount; a category without one offers no create button.
 */
import type { AssetPackCategory } from '../pack-categories';

/** A file dropped or pasted onto a list, already in the workspace, handed to a create dialog. */
export interface MakerCreatePreset {
	/** The workspace reference the file was uploaded to. */
	assetKey: string;
	/** The file's name without its last extension. */
	fileName: string;
	mimeType: string;
}

export interface MakerCreateDialogHandle {
	open(preset?: MakerCreatePreset): void;
}

export const makerCreateButtonLabels: Readonly<Record<AssetPackCategory, string>> = Object.freeze({
	animations: 'Create animation',
	images: 'Create image',
	audio: 'Create audio',
	tilesets: 'Create tileset',
	autotiles: 'Create autotile',
	'map-objects': 'Create map object',
	npcs: 'Create NPC'
});
