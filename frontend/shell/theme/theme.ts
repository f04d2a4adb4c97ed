import { writable } from 'svelte/store';
import { rememberWindowTheme } from './window-theme';

/** True while the editor uses the light theme. */
export const isLightTheme = writable(true);

export const themeStorageKey = 'isLightTheme';
export const lightThemeName = 'qm-light-theme';
export const darkThemeName = 'qm-dark-theme';

export function themeName(light: boolean): string {
	return light ? lightThemeName : darkThemeName;
}

/**
 * Loads the stored choice into `isLightTheme`, then writes every later value back.
 * Returns the function that stops writing.
 */
export function persistTheme(storage: Storage = localStorage): () => void {
	try {
		const stored = storage.getItem(themeStorageKey);
		if (stored !== null) isLightTheme.set(stored === 'true');
	} catch (error) {
		console.warn('[theme] could not read the stored theme:', error);
	}
	return isLightTheme.subscribe((light) => {
		// The page's boot script set this from the stored choice; keep it in step with the toggle.
		if (typeof document !== 'undefined') document.documentElement.dataset.theme = themeName(light);
		// The desktop window starts in this theme next time.
		void rememberWindowTheme(light);
		try {
			storage.setItem(themeStorageKey, light ? 'true' : 'false');
		} catch (error) {
			console.warn('[theme] could not store the theme:', error);
		}
	});
}
