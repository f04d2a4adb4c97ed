import { get } from 'svelte/store';
import { activeMap } from '$model/stores/active-map';
import { mapExists } from '$model/stores/story-maps';

/**
 * Makes the map named by the address the active one: the running game switches to its scene; with
 * no game yet the map is only marked active, and the game starts there.
 */
export async function showRoutedMap(mapId: string): Promise<void> {
	if (!mapExists(mapId) || get(activeMap) === mapId) return;
	try {
		await activeMap.switchMap(mapId);
	} catch (error) {
		console.error('[map-editor] could not switch to the map', mapId, error);
	}
	if (get(activeMap) !== mapId && mapExists(mapId)) activeMap.setStartScene(mapId);
}
