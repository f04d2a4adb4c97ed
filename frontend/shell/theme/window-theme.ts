/**
 * The theme the desktop window starts in. The host paints the window and its web view in the saved
 * theme's colour before the page has loaded; it reads that theme from a file beside the projects
 * ("window-theme" in the application-local-data folder, "dark" or "light"), which this keeps in step
 * with the editor's theme. Outside the desktop shell there is nothing to keep.
 */
import { appLocalDataDir, join, writeTextFile } from '../shell-api';
import { isDesktopShell } from '../shell-bridge';

export const windowThemeFileName = 'window-theme';

let written: string | null = null;
let chain: Promise<void> = Promise.resolve();

/** Writes the theme for the window's next start when it differs from what this page wrote last. */
export function rememberWindowTheme(light: boolean): Promise<void> {
	if (!isDesktopShell()) return Promise.resolve();
	const text = light ? 'light' : 'dark';
	if (written === text) return chain;
	written = text;
	// One write after the other: the last choice is the one on disk.
	chain = chain.then(async () => {
		try {
			await writeTextFile(await join(await appLocalDataDir(), windowThemeFileName), text);
		} catch (error) {
			if (written === text) written = null;
			console.warn('[theme] could not keep the theme for the window:', error);
		}
	});
	return chain;
}

/** Forgets what was written (tests). */
export function resetWindowTheme(): void {
	written = null;
	chain = Promise.resolve();
}
