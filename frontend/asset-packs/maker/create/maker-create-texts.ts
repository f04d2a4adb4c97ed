/** The maker's texts for the create dialogs, where they differ from the editor's. */
import { editorCreateTexts } from '$assets/create/create-texts';

const errorPrefix = 'Error creating asset: ';

export const makerCreateTexts = {
	image: {
		...editorCreateTexts.image,
		title: 'Create image',
		noFile: 'Upload an image before creating this asset.',
		errorPrefix
	},
	audio: {
		...editorCreateTexts.audio,
		title: 'Create audio',
		noFile: 'Upload an audio file before creating this asset.',
		errorPrefix
	},
	tileset: {
		...editorCreateTexts.tileset,
		title: 'Create tileset',
		noFile: 'Upload a tileset image before creating this asset.',
		tilesetFor: 'tileset for your pack.',
		errorPrefix
	},
	mapObject: { ...editorCreateTexts.mapObject, configureTitle: 'Configure map object' },
	animations: { ...editorCreateTexts.animations, errorPrefix }
} as const;

/** The tile size the maker's tileset and autotile dialogs start with (the maker has no map). */
export const makerTileSize = 16;
