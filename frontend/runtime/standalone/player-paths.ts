/** The route name the editor build gives the player page. */
export const standaloneRouteName = 'standalone-game-container';

/**
 * Where the standalone player sends a path that names the editor's player route: the same folder
 * without that segment and what follows it ("/a/b/standalone-game-container" → "/a/b/"), so the
 * game's own start page is shown from whatever folder it is hosted in. Null for every other path.
 */
export function playerRedirectTarget(pathname: string): string | null {
	const at = pathname.indexOf(standaloneRouteName);
	if (at < 0) return null;
	const before = pathname.slice(0, at);
	return before.endsWith('/') ? before : before.slice(0, before.lastIndexOf('/') + 1) || '/';
}
