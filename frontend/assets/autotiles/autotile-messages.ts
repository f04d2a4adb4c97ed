/** The messages the autotile dialog and editor show. */
export const autotileMessages = {
	noSource: 'Upload an autotile source image before creating this asset.',
	noSheet: 'Generate an autotile preview before creating this asset.',
	invalidOutput: 'Autotile generation output is invalid.',
	uploadFailed: 'Failed to upload generated autotile.',
	createFailed: 'Could not create autotile: ',
	previewFailed: 'Could not generate autotile preview: ',
	storeFailed: 'Could not save the generated autotile: '
} as const;

export const tileSizeLockedTip = 'Autotiles tilesize cannot be changed after creation.';

export const untitledAutotileName = 'Untitled autotile';

/** The help page on autotiles, under the maker's help address ("" when the build has none). */
export function autotileHelpUrl(helpUrl: string): string {
	return helpUrl ? `${helpUrl.replace(/\/+$/, '')}/map-editor/autotile` : '';
}

/** The text of an error for a one-line message. */
export function errorText(error: unknown): string {
	if (error instanceof Error) return error.message;
	return String(error);
}
