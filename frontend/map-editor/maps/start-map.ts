import type { Story } from '$model/story';

/** The start map: the player's starting map while it names a map, else the first map. */
export function startMapId(story: Pick<Story, 'maps' | 'player'> | null | undefined): string | null {
	const maps = story?.maps ?? [];
	const starting = story?.player?.startingMap;
	if (starting && maps.some((map) => map.id === starting)) return starting;
	return maps[0]?.id ?? null;
}
