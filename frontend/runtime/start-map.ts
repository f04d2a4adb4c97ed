/**
 * Which map a game starts on. A restart and the loading scene each have a rule of their own: a
 * restart honours the map asked for, and the loading scene the map the active-map store already
 * names (a restart sets it before the game starts).
 */
import { get } from 'svelte/store';
import { activeMap, isPlayMode, type AppMode, type Story } from '$model';
import { currentPath, getAppMode } from './app-mode';

export interface StartMapInputs {
	/** Ids of the story's maps, in order. */
	mapIds: string[];
	/** The story's starting map (`player.startingMap`), when set. */
	startingMap?: string | null;
	/** The map last shown in the editor, when remembered. */
	remembered?: string | null;
	/** The active-map store's value. */
	active?: string | null;
	mode: AppMode;
}

/** The story's starting map, else its first map, else nothing. */
function fallbackMap({ mapIds, startingMap }: StartMapInputs): string | null {
	return startingMap || mapIds[0] || null;
}

function firstNonEmpty(...ids: (string | null | undefined)[]): string | null {
	return ids.find((id) => !!id) ?? null;
}

/**
 * The map a restart starts on: the requested one when it exists; else in the play modes the
 * fallback; otherwise the remembered map, the active one, the fallback, in that order.
 */
export function pickStartMapId(requested: string | null | undefined, inputs: StartMapInputs): string | null {
	if (requested && inputs.mapIds.includes(requested)) return requested;
	const fallback = fallbackMap(inputs);
	if (isPlayMode(inputs.mode)) return fallback;
	return firstNonEmpty(inputs.remembered, inputs.active, fallback);
}

/**
 * The map the loading scene shows first: in the play modes the first of active, fallback,
 * remembered; otherwise of active, remembered, fallback. An id that names no map gives the first
 * map; no map at all gives null.
 */
export function loadingStartMapId(inputs: StartMapInputs): string | null {
	const fallback = fallbackMap(inputs);
	const chosen = isPlayMode(inputs.mode)
		? firstNonEmpty(inputs.active, fallback, inputs.remembered)
		: firstNonEmpty(inputs.active, inputs.remembered, fallback);
	if (chosen && inputs.mapIds.includes(chosen)) return chosen;
	return inputs.mapIds[0] ?? null;
}

/** Ids of a story's maps. */
export function storyMapIdList(story: Story | undefined): string[] {
	const maps = Array.isArray(story?.maps) ? story.maps : [];
	return maps.map((map) => map?.id).filter((id): id is string => typeof id === 'string' && id !== '');
}

/** The map a restart of the game on `story` starts on, given the map asked for. */
export function pickStartMap(story: Story, requested?: string | null): string | null {
	return pickStartMapId(requested, {
		mapIds: storyMapIdList(story),
		startingMap: story?.player?.startingMap,
		remembered: activeMap.getLastActiveMapId(),
		active: get(activeMap),
		mode: getAppMode(currentPath())
	});
}
