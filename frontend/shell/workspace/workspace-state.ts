/** State the workspace's widgets share for the life of the page. */
import { writable } from 'svelte/store';
import { openUrl } from '../shell-api';
import { isDesktopShell } from '../shell-bridge';

/** Folder name to the last map-editor path (path and query) visited in that project. */
export const mapEditorRoutes = new Map<string, string>();

/** Route path to the side panel's scroll offset in pixels. */
export const scrollTop = writable<Record<string, number>>({});

export const sidePanelWidthKey = 'sidePanelWidth';
export const sidePanelMinWidth = 400;
export const sidePanelDefaultWidth = 500;

/** The stored side panel width, or null when none or not an integer. */
export function storedSidePanelWidth(): number | null {
	try {
		const text = localStorage.getItem(sidePanelWidthKey);
		return text !== null && /^-?\d+$/.test(text.trim()) ? Number.parseInt(text, 10) : null;
	} catch {
		return null;
	}
}

export function storeSidePanelWidth(width: number): void {
	try {
		localStorage.setItem(sidePanelWidthKey, String(Math.round(width)));
	} catch (error) {
		console.warn('[workspace] Could not store the side panel width', error);
	}
}

/**
 * Import dialogs the user opened from the project navigation that are showing now: a pack handed
 * over by the desktop waits in its queue until none is, so two import dialogs never stack.
 */
export const userImportDialogsOpen = writable(0);

/**
 * The folder of the project whose story the workspace has loaded, or null while none is (loading,
 * failed, or no workspace). Assets can be added only into a loaded project: what is added before
 * would vanish when the story arrives.
 */
export const loadedProjectFolder = writable<string | null>(null);

export function starterPacksShownKey(projectId: string): string {
	return `qm-starter-packs-shown-${projectId}`;
}

/** Opens an outside address: the system's handler in the desktop shell, a new tab in a browser. */
export function openExternal(url: string | null): void {
	if (!url) return;
	if (!isDesktopShell()) {
		window.open(url, '_blank', 'noopener');
		return;
	}
	openUrl(url).catch((error) => console.error('[workspace] could not open', url, error));
}
