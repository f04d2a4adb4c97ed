/** The project folder the create dialogs write into: the page's "folder_name", else the open project's. */
import { getContext } from 'svelte';
import { get } from 'svelte/store';
import { activeProjectFolder } from '$shell/hub/catalog';
import { folderNameContextKey } from '$shell/widgets/asset-access';

/** Call while the component starts; the answer reads the folder when it is needed. */
export function projectFolderOfPage(): () => string {
	const fromPage = getContext<string | undefined>(folderNameContextKey);
	return () => fromPage || get(activeProjectFolder) || '';
}

/** The message of an error, as the dialogs' error lines show it. */
export function errorText(error: unknown): string {
	return error instanceof Error ? error.message : String(error);
}
