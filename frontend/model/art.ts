// Images shipped with the front end, drawn by scripts/draw-fallback-art.mjs.
import actorIdleUrl from './art/actor-fallback-idle.png';
import actorRightUrl from './art/actor-fallback-right.png';
import actorUpUrl from './art/actor-fallback-up.png';
import actorDownUrl from './art/actor-fallback-down.png';
import actorLeftUrl from './art/actor-fallback-left.png';
import fallbackTerrainSheetUrl from './art/fallback-terrain.png';
import floatingIndicatorUrl from './art/floating-indicator.png';
import imagePlaceholderUrl from './art/image-placeholder.png';

/** Frame strips (16 x 16 frames) of the built-in fallback actor animations. */
export const fallbackActorStripUrls = {
	idle: actorIdleUrl,
	right: actorRightUrl,
	up: actorUpUrl,
	down: actorDownUrl,
	left: actorLeftUrl
} as const;

/** Grey 192 x 64 sheet (12 x 4 tiles of 16 pixels) drawn for terrain and tiles the story lacks. */
export { fallbackTerrainSheetUrl };

/** The marker over whoever is speaking. */
export { floatingIndicatorUrl };

/** Drawn where an image is missing. */
export { imagePlaceholderUrl };
