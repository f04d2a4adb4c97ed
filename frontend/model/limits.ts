/**
 * Limits on what a project file, a save or an exported game may hold. These files come from
 * anywhere (shared folders, downloads, old versions); the limits keep one odd value from freezing
 * the page, crashing the game or making saving fail for good. All of them live here.
 */

/** Conditionals inside conditionals: a deeper action list is refused when the story is opened. */
export const maxConditionalNesting = 32;

/** Lists and objects inside each other anywhere in a story: deeper data is refused on opening. */
export const maxStoryDataDepth = 160;

/** The game canvas, in pixels per side: what WebGL can allocate on every machine we run on. */
export const gameSizeLimits = { min: 1, max: 4096 } as const;

/**
 * The most pixels the game canvas is drawn with (1920 x 1200). A larger game size is drawn smaller,
 * keeping its shape and what the camera shows: a machine drawing in software spends seconds on each
 * frame of a 4096 x 4096 canvas, and the editor around it would stop answering.
 */
export const maxGamePixels = 1920 * 1200;

/** Edge of a map's grid cell and of a tileset's or autotile's tile, in pixels. */
export const tileSizeLimits = { min: 4, max: 512 } as const;

/** Camera zoom of the game and of a map (0 on a map means "the game's zoom"). */
export const zoomLimits = { min: 0.1, max: 50 } as const;

/** A save slot file larger than this is not read (listed as damaged instead). */
export const maxSaveFileBytes = 16 * 1024 * 1024;

/** The standalone player refuses a `game.dat` larger than this. */
export const maxGameDataBytes = 100 * 1024 * 1024;

/** Labels and names from files are cut to this many characters where they are shown. */
export const maxShownLabelLength = 100;

/** A label cut to `maxShownLabelLength` characters (an ellipsis marks the cut). */
export function shownLabel(text: string, limit = maxShownLabelLength): string {
	if (text.length <= limit) return text;
	// Never cut a surrogate pair in half.
	let end = limit - 1;
	const code = text.charCodeAt(end - 1);
	if (code >= 0xd800 && code <= 0xdbff) end--;
	return text.slice(0, end) + '…';
}
