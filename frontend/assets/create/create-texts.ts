/**
 * The texts in which the create dialogs differ between their owners (the editor's story, the asset
 * pack maker), and the file a dialog can be opened with.
 */
import { errorText } from './project-folder';

export interface CreateDialogTexts {
	/** The heading (and accessible name) of the dialog, or of its first step. */
	title: string;
	/** The heading of the map-object dialog's second step. */
	configureTitle: string;
	/**
	 * Shown when the create button is pressed before a file was chosen. Empty: the button stays
	 * disabled until there is a file.
	 */
	noFile: string;
	/** Put before a failure's text in the error line. */
	errorPrefix: string;
	/** What a new tileset is for, ending the tileset dialog's first line. */
	tilesetFor: string;
}

const editorDefaults = { noFile: '', errorPrefix: 'Error creating: ', configureTitle: '', tilesetFor: '' };

/** The editor's texts, by dialog. */
export const editorCreateTexts = {
	image: { ...editorDefaults, title: 'Create Image' },
	audio: { ...editorDefaults, title: 'Create Audio' },
	tileset: { ...editorDefaults, title: 'Create Tileset', tilesetFor: 'tileset for your map.' },
	mapObject: {
		...editorDefaults,
		title: 'Create map object',
		configureTitle: 'Configure Map Object',
		errorPrefix: 'Error creating map object: '
	},
	animations: { ...editorDefaults, title: '' }
} as const satisfies Record<string, CreateDialogTexts>;

/** A file already stored (dropped or pasted elsewhere) that a dialog opens with, as if just uploaded. */
export interface CreatePreset {
	/** The stored file's reference. */
	reference: string;
	/** The file's name without its last extension. */
	baseName: string;
}

/** A failure whose message is the whole error line (no "Error creating" before it). */
export class CreateMessage extends Error {}

/** A strip of frames was cut but storing it gave no reference. */
export const stripNotSavedMessage = 'Failed to save animation strip.';

/** The error line of a failed create: a message meant to be shown whole, else the prefix and the error. */
export function failureLine(prefix: string, failure: unknown): string {
	return failure instanceof CreateMessage ? failure.message : prefix + errorText(failure);
}

/** A page of the help site ("" when the build has no help address). */
export function helpPageUrl(helpUrl: string, path: string): string {
	return helpUrl ? `${helpUrl.replace(/\/+$/, '')}${path}` : '';
}
