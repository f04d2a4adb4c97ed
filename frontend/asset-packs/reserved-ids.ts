/**
 * Ids a record from a pack may not take: the game loads its fallback animations and its own
 * pictures under these keys, and record ids are texture and animation keys too. A pack record
 * with one of them would replace the built-in one in every game of the project.
 */
import { fallbackActorAnimations } from '$model';
import { fallbackTerrainKey, fallbackTilesetKey } from '$runtime/terrain/terrain-grid';

const fallbackIds = fallbackActorAnimations.map((animation) => animation.id);

const reservedIds: ReadonlySet<string> = new Set([
	...fallbackIds,
	// Frame strips are loaded as "<animation id>frames".
	...fallbackIds.map((id) => `${id}frames`),
	fallbackTerrainKey,
	fallbackTilesetKey,
	// The loading scene's own pictures.
	'FloatingIndicator',
	'image-placeholder'
]);

/** True for a built-in id, and for every id beginning "__" (the game framework's own textures). */
export function isReservedAssetId(id: string): boolean {
	return reservedIds.has(id) || id.startsWith('__');
}
