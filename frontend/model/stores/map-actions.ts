/**
 * The action lists of the active map. Every operation names its list by a story event id (empty
 * for the map's initial actions) and a conditional id (empty for the top level of that list; the
 * conditional is searched anywhere inside the chosen list). A list that cannot be found makes the
 * operation do nothing.
 */
import { derived, get } from 'svelte/store';
import { isConditionalAction, type ActionEntry, type Choice } from '../actions';
import { flattenActions, type StoryEvent, type StoryMap } from '../map';
import type { Story } from '../story';
import { activeMapId } from './active-scene';
import { activeMapObj } from './active-map';
import { editStory, hasId, listIn, type StoryEditScope } from './story-store';

function findMapIn(story: Story, mapId: string | null | undefined): StoryMap | undefined {
	if (!mapId) return undefined;
	return listIn<StoryMap>(story, 'maps')?.find((map) => hasId(map, mapId));
}

/** An edit of one map's lists changes only that map's record. */
function onMap(mapId: string | null | undefined): StoryEditScope {
	return { maps: mapId ? [mapId] : [] };
}

/** The list an operation works on, or undefined when any part of the way is missing. */
function resolveList(
	story: Story,
	storyEventId: string,
	conditionalId: string,
	mapId: string | null = get(activeMapId)
): ActionEntry[] | undefined {
	const map = findMapIn(story, mapId);
	if (!map) {
		console.warn('Could not get map');
		return undefined;
	}
	const base = storyEventId
		? listIn<ActionEntry>(
				listIn<StoryEvent>(map, 'storyEvents')?.find((event) => hasId(event, storyEventId)),
				'actions'
			)
		: listIn<ActionEntry>(map, 'initialActions');
	if (!base || !conditionalId) return base;
	const conditional = findAction(base, conditionalId);
	return isConditionalAction(conditional) ? conditional.actions : undefined;
}

/** Depth-first search through a list and the nested lists of its conditionals. */
export function findActionBy(
	list: readonly ActionEntry[],
	predicate: (action: ActionEntry) => boolean
): ActionEntry | undefined {
	for (const action of list ?? []) {
		if (!action) continue;
		if (predicate(action)) return action;
		if (isConditionalAction(action)) {
			const found = findActionBy(action.actions, predicate);
			if (found) return found;
		}
	}
	return undefined;
}

export function findAction(list: readonly ActionEntry[], id: string): ActionEntry | undefined {
	return findActionBy(list, (action) => action.id === id);
}

/** The action with the id and the id of the conditional that directly holds it (empty at the top). */
export function findActionParent(
	list: readonly ActionEntry[],
	id: string,
	conditionalId = ''
): { conditionalId: string; action: ActionEntry } | undefined {
	for (const action of list ?? []) {
		if (!action) continue;
		if (action.id === id) return { conditionalId, action };
		if (isConditionalAction(action)) {
			const found = findActionParent(action.actions, id, action.id);
			if (found) return found;
		}
	}
	return undefined;
}

/** How an action is named in lists. */
export function actionDisplayName(action: ActionEntry): string {
	if (action.type === 'addStoryEventAction') return 'Add event';
	return typeof action.name === 'string' ? action.name : '';
}

function storyEventIdsOfChoices(action: ActionEntry): Set<string> {
	const ids = new Set<string>();
	const choices = (action as { choices?: unknown }).choices;
	for (const choice of Array.isArray(choices) ? (choices as Partial<Choice>[]) : []) {
		if (typeof choice?.storyEventId === 'string' && choice.storyEventId) ids.add(choice.storyEventId);
	}
	return ids;
}

export const mapActions = {
	/** The active map's initial actions (empty when none). */
	subscribe: derived(activeMapObj, (map) => listIn<ActionEntry>(map, 'initialActions') ?? []).subscribe,

	addAction(
		action: ActionEntry,
		storyEventId = '',
		conditionalId = '',
		{ addToFront = false }: { addToFront?: boolean } = {}
	): void {
		editStory(
			(story) => {
				const list = resolveList(story, storyEventId, conditionalId);
				if (!list) return false;
				if (addToFront) list.unshift(action);
				else list.push(action);
			},
			onMap(get(activeMapId))
		);
	},

	/** Inserts before the target when `position` is "before", after it otherwise; appends without a target. */
	insertAction(
		action: ActionEntry,
		targetId: string,
		position: 'before' | 'after',
		storyEventId = '',
		conditionalId = ''
	): void {
		editStory(
			(story) => {
				const list = resolveList(story, storyEventId, conditionalId);
				if (!list) return false;
				const index = list.findIndex((entry) => hasId(entry, targetId));
				if (index < 0) list.push(action);
				else list.splice(position === 'before' ? index : index + 1, 0, action);
			},
			onMap(get(activeMapId))
		);
	},

	/** Removes an action; a choices action takes the story events of its choices with it. */
	removeAction(actionId: string, storyEventId = '', conditionalId = ''): void {
		editStory(
			(story) => {
				const list = resolveList(story, storyEventId, conditionalId);
				const index = list?.findIndex((entry) => hasId(entry, actionId)) ?? -1;
				if (!list || index < 0) return false;
				const [removed] = list.splice(index, 1);
				if (removed.type !== 'choicesAction') return;
				const eventIds = storyEventIdsOfChoices(removed);
				const events = listIn<StoryEvent>(findMapIn(story, get(activeMapId)), 'storyEvents');
				if (!events || eventIds.size === 0) return;
				const kept = events.filter((event) => !eventIds.has(event?.id));
				events.splice(0, events.length, ...kept);
			},
			onMap(get(activeMapId))
		);
	},

	updateAction(action: ActionEntry, storyEventId = '', conditionalId = ''): void {
		editStory(
			(story) => {
				const list = resolveList(story, storyEventId, conditionalId);
				const index = list?.findIndex((entry) => hasId(entry, action.id)) ?? -1;
				if (!list || index < 0) return false;
				list[index] = action;
			},
			onMap(get(activeMapId))
		);
	},

	/** Replaces the whole content of a list, of the given map or the active one. */
	setActions(actions: ActionEntry[], storyEventId = '', conditionalId = '', mapId?: string): void {
		const target = mapId ?? get(activeMapId);
		editStory((story) => {
			const list = resolveList(story, storyEventId, conditionalId, target);
			if (!list) return false;
			list.splice(0, list.length, ...actions);
		}, onMap(target));
	},

	findAction,
	findActionBy,
	findActionParent,

	/** Every action of a map (default the active one), flattened; undefined without a map. */
	getAllActions(map: StoryMap | undefined = get(activeMapObj)): ActionEntry[] | undefined {
		return map ? flattenActions(map) : undefined;
	},

	actionDisplayName
};
