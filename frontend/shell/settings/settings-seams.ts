/**
 * What the project settings page shows that another part of the editor provides: the web export
 * button of the "Game export" section. Empty (nothing shown) until the export registers itself.
 */
import type { Component } from 'svelte';

export interface SettingsSeams {
	webExportButton: Component | null;
}

export const settingsSeams: SettingsSeams = { webExportButton: null };

/** Plugs parts in; the result puts back what was there before. */
export function setSettingsSeams(seams: Partial<SettingsSeams>): () => void {
	const before = { ...settingsSeams };
	Object.assign(settingsSeams, seams);
	return () => {
		Object.assign(settingsSeams, before);
	};
}
