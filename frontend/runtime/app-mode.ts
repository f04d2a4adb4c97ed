import { env } from '$env/dynamic/public';
import type { AppMode } from '$model';

export type { AppMode } from '$model';
export { isPlayMode } from '$model';

/** True in the standalone player build, whose every page plays the exported game. */
export const standaloneFlag: boolean = env.PUBLIC_STANDALONE_GAME_CONTAINER === 'TRUE';

/**
 * The app mode of a page path. Path segments decide, first match wins: "play" (the play-test
 * page), "settings" (the project settings' game preview), "embed" or the standalone build, else
 * the editor.
 */
export function getAppMode(path: string, standalone: boolean = standaloneFlag): AppMode {
	const segments = path.split('/');
	if (segments.includes('play')) return 'playtest';
	if (segments.includes('settings')) return 'game-preview';
	if (segments.includes('embed') || standalone) return 'play';
	return 'editor';
}

/** The path of the page now. */
export function currentPath(): string {
	return typeof location === 'undefined' ? '/' : location.pathname;
}
