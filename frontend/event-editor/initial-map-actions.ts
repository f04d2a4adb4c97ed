/**
 * The active map's start list ("On start") as a read-only store, with the writes the editor makes
 * to the start list of any map.
 */
import { derived, get } from 'svelte/store';
import { activeMap, activeMapObj, editStory, type ActionEntry, type StoryMap } from '$model';

function mapIndex(maps: StoryMap[] | undefined, mapId: string): number {
	return Array.isArray(maps) ? maps.findIndex((map) => map?.id === mapId) : -1;
}

const view = derived(activeMapObj, (map) =>
	Array.isArray(map?.initialActions) ? (map.initialActions as ActionEntry[]) : []
);

/** Writes one map's start list; a missing map logs `missing` and changes nothing. */
function editStartList(mapId: string, missing: string, edit: (map: StoryMap) => boolean | void): void {
	editStory(
		(story) => {
			const index = mapIndex(story.maps, mapId);
			if (index < 0) {
				console.warn(missing);
				return false;
			}
			return edit(story.maps[index]);
		},
		{ maps: [mapId] }
	);
}

export const initialMapActions = {
	subscribe: view.subscribe,

	setActions(actions: ActionEntry[], mapId: string): void {
		editStartList(mapId, 'Could not get map index', (map) => {
			map.initialActions = [...actions];
		});
	},

	addAction(action: ActionEntry, mapId: string): void {
		editStartList(mapId, 'Could not get map', (map) => {
			if (!Array.isArray(map.initialActions)) map.initialActions = [];
			map.initialActions.push(action);
		});
	},

	removeAction(id: string, mapId: string): void {
		editStartList(mapId, 'Could not get map index', (map) => {
			const list = Array.isArray(map.initialActions) ? map.initialActions : [];
			const index = list.findIndex((entry) => entry?.id === id);
			if (index < 0) return false;
			list.splice(index, 1);
		});
	},

	updateAction(action: ActionEntry, mapId: string): void {
		editStartList(mapId, 'Could not get map index', (map) => {
			const list = Array.isArray(map.initialActions) ? map.initialActions : [];
			const index = list.findIndex((entry) => entry?.id === action.id);
			if (index < 0) {
				console.warn('Could not update action, action not found');
				return false;
			}
			list[index] = action;
		});
	},

	updateActiveMapAction(action: ActionEntry): void {
		const mapId = get(activeMap);
		if (!mapId) {
			console.warn('Cannot update action, no active map');
			return;
		}
		initialMapActions.updateAction(action, mapId);
	}
};

/** The ids of the active map's start list. */
export const initialMapActionIds = derived(view, (list) => list.map((action) => action?.id));
