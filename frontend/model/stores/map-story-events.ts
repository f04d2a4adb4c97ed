import { derived, get } from 'svelte/store';
import { isConditionalAction, type Action, type ActionEntry } from '../actions';
import { generateId } from '../ids';
import { flattenActions, newStoryEventTemplate, type StoryEvent, type StoryMap } from '../map';
import { deepCopy, type Story } from '../story';
import { activeMapId } from './active-scene';
import { activeMapObj } from './active-map';
import {
	currentStory,
	editStory,
	ensureList,
	hasId,
	idsOf,
	listIn,
	type StoryEditScope
} from './story-store';

function findMapIn(story: Story, mapId: string | null | undefined): StoryMap | undefined {
	if (!mapId) return undefined;
	return listIn<StoryMap>(story, 'maps')?.find((map) => hasId(map, mapId));
}

/** An edit of one map's events changes only that map's record. */
function onMap(mapId: string | null | undefined): StoryEditScope {
	return { maps: mapId ? [mapId] : [] };
}

function eventsOf(map: StoryMap | undefined): StoryEvent[] | undefined {
	return listIn<StoryEvent>(map, 'storyEvents');
}

/** Replaces the action with the id anywhere in the list or its conditionals. */
function replaceAction(list: ActionEntry[], action: ActionEntry): boolean {
	for (let i = 0; i < list.length; i++) {
		if (hasId(list[i], action.id)) {
			list[i] = action;
			return true;
		}
		const entry = list[i];
		if (isConditionalAction(entry) && replaceAction(entry.actions, action)) return true;
	}
	return false;
}

const events = derived(activeMapObj, (map) => eventsOf(map) ?? []);

/** Ids of the active map's story events. */
export const storyEventIds = derived(events, (list) => idsOf(list));

/** The story events of the active map. */
export const mapStoryEvents = {
	subscribe: events.subscribe,
	storyEventIds,

	/**
	 * Adds a new event "Event <n>" to a map (n counts the map's visible events) and returns its
	 * id, or null when the map does not exist.
	 */
	add(mapId: string, { hidden }: { hidden?: boolean } = {}): string | null {
		let id: string | null = null;
		editStory((story) => {
			const map = findMapIn(story, mapId);
			if (!map) return false;
			const list = ensureList<StoryEvent>(map, 'storyEvents');
			const visible = list.filter((event) => event && !event.hidden).length;
			const event: StoryEvent = deepCopy(newStoryEventTemplate);
			event.id = generateId('story-event', idsOf(list));
			event.name = `Event ${visible + 1}`;
			if (hidden !== undefined) event.hidden = hidden;
			list.push(event);
			id = event.id;
		}, onMap(mapId));
		return id;
	},

	remove(eventId: string, mapId: string | null = get(activeMapId)): void {
		editStory((story) => {
			const list = eventsOf(findMapIn(story, mapId));
			const index = list?.findIndex((event) => hasId(event, eventId)) ?? -1;
			if (!list || index < 0) return false;
			list.splice(index, 1);
		}, onMap(mapId));
	},

	insertAt(event: StoryEvent, index: number, mapId: string | null = get(activeMapId)): void {
		editStory((story) => {
			const map = findMapIn(story, mapId);
			if (!map) return false;
			ensureList<StoryEvent>(map, 'storyEvents').splice(index, 0, event);
		}, onMap(mapId));
	},

	/** An event of the active map. */
	find(eventId: string): StoryEvent | undefined {
		return eventsOf(findMapIn(currentStory(), get(activeMapId)))?.find((event) => hasId(event, eventId));
	},

	/** Replaces the event with the same id on the active map. */
	update(event: StoryEvent): void {
		editStory(
			(story) => {
				const list = eventsOf(findMapIn(story, get(activeMapId)));
				const index = list?.findIndex((entry) => hasId(entry, event.id)) ?? -1;
				if (!list || index < 0) return false;
				list[index] = event;
			},
			onMap(get(activeMapId))
		);
	},

	/** Replaces an action by id inside one event of a map. */
	updateAction(action: ActionEntry, mapId: string, eventId: string): void {
		editStory((story) => {
			const map = findMapIn(story, mapId);
			if (!map) {
				console.warn('Could not get map index');
				return false;
			}
			const event = eventsOf(map)?.find((entry) => hasId(entry, eventId));
			if (!event) {
				console.warn('Could not get event');
				return false;
			}
			if (!replaceAction(listIn<ActionEntry>(event, 'actions') ?? [], action)) {
				console.warn('Could not update action, action not found');
				return false;
			}
		}, onMap(mapId));
	},

	/** Every Add event action of the active map, at any depth, that has an instance id. */
	addStoryEventActions(): Action[] {
		return flattenActions(get(activeMapObj)).filter(
			(entry): entry is Action =>
				!isConditionalAction(entry) &&
				entry?.type === 'addStoryEventAction' &&
				typeof entry.instanceId === 'string' &&
				entry.instanceId !== ''
		);
	}
};
