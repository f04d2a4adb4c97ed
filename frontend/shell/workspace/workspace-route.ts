/** What the workspace derives from the address on every navigation. */

export interface WorkspaceRoute {
	/** The project folder name (the decoded route parameter). */
	folder: string;
	/** "/editor/" and the encoded folder name. */
	base: string;
	mapsRoute: string;
	assetsRoute: string;
	isVariables: boolean;
	isAssets: boolean;
	isPlugins: boolean;
	isSettings: boolean;
	isProjectRoot: boolean;
	isMaps: boolean;
	/** An assets, variables, plug-ins or settings page: the side pages of the project. */
	isProjectPage: boolean;
}

/** The folder of an encoded route parameter, or null when its percent-encoding is malformed. */
export function decodeFolderParam(encoded: string): string | null {
	try {
		return decodeURIComponent(encoded);
	} catch {
		return null;
	}
}

/**
 * The project folder's parameter as written in a path under "/editor/", still encoded, or null.
 * The raw path is used so that a parameter that does not decode can be reported, not thrown.
 */
export function rawFolderParam(pathname: string): string | null {
	const match = /^\/editor\/([^/]+)/.exec(pathname);
	return match ? match[1] : null;
}

export function workspaceRoute(folder: string, pathname: string): WorkspaceRoute {
	const base = `/editor/${encodeURIComponent(folder)}`;
	const mapsRoute = `${base}/maps`;
	const assetsRoute = `${base}/project-assets`;
	const isVariables = pathname.includes('/project-assets/variables');
	const isAssets = pathname.includes('/project-assets') && !isVariables;
	const isPlugins = pathname.includes('/plugins');
	const isSettings = pathname.includes('/settings');
	return {
		folder,
		base,
		mapsRoute,
		assetsRoute,
		isVariables,
		isAssets,
		isPlugins,
		isSettings,
		isProjectRoot: pathname === base || pathname === `${base}/`,
		isMaps: pathname.startsWith(mapsRoute),
		isProjectPage: isAssets || isVariables || isPlugins || isSettings
	};
}

interface MapsStory {
	maps?: readonly { id?: unknown }[] | null;
	player?: { startingMap?: unknown } | null;
}

/** The map to show: the remembered one (while it exists), else the starting map, else the first; null when none. */
export function mapToShow(story: MapsStory, rememberedMapId: string | null | undefined): string | null {
	const ids = (story.maps ?? []).map((map) => map?.id);
	if (rememberedMapId && ids.includes(rememberedMapId)) return rememberedMapId;
	const starting = story.player?.startingMap;
	if (typeof starting === 'string' && starting) return starting;
	const first = story.maps?.[0]?.id;
	return typeof first === 'string' && first ? first : null;
}

/**
 * Where the project root and the bare maps route are sent: the maps route of the map to show,
 * with the current query kept. Null when the path is neither, or there is no map.
 */
export function mapRedirectTarget(
	route: WorkspaceRoute,
	pathname: string,
	search: string,
	mapId: string | null
) {
	if (!mapId) return null;
	const bareMaps = pathname === route.mapsRoute || pathname === `${route.mapsRoute}/`;
	if (!route.isProjectRoot && !bareMaps) return null;
	return `${route.mapsRoute}/${encodeURIComponent(mapId)}${search}`;
}
