import { afterEach, beforeEach, expect, it } from 'vitest';
import { initialMapActions } from '$event-editor/initial-map-actions';
import { deleteAction, restoreDeletedAction } from '$event-editor/delete-action';
import type { ActionEntry } from '$model/actions';
import type { StoryMap } from '$model/map';
import { activeMapId } from '$model/stores/active-scene';
import { mapActions } from '$model/stores/map-actions';
import { mapStoryEvents } from '$model/stores/map-story-events';
import { storyMaps } from '$model/stores/story-maps';
import { currentStory, storyStore } from '$model/stores/story-store';
import type { Story } from '$model/story';
import { serializeStory } from './layout';
import { prepareStoryBytes, storyBytes } from './story-bytes';

// Every edit that names the maps it changes must name all of them: a map it changed but did not
// name would be written from its old bytes. Each edit below runs on the active map "b" of three,
// after every record's bytes are held.

const action = (id: string): ActionEntry => ({ id, type: 'waitTimerAction', name: id });
const record = (id: string): StoryMap =>
	({
		id,
		name: id,
		terrainLayers: [{ id: 'l', name: 'Ground', terrainGrid: { 0: { 0: 'grass' } } }],
		initialActions: [
			action(`${id}-start`),
			{ isConditional: true, id: `${id}-if`, actions: [action(`${id}-in`)] }
		],
		storyEvents: [{ id: `${id}-event`, name: 'Event', actions: [action(`${id}-ev`)] }]
	}) as unknown as StoryMap;

const text = () => {
	const { pieces } = storyBytes(currentStory());
	return pieces.map((piece) => new TextDecoder().decode(piece)).join('');
};

beforeEach(async () => {
	storyStore.set({ storyName: 's', maps: [record('a'), record('b'), record('c')] } as unknown as Story);
	activeMapId.set('b');
	await prepareStoryBytes(currentStory());
});

afterEach(() => activeMapId.set(null));

let deleted: ReturnType<typeof deleteAction> = null;

/** Each edit, and what happens before it (its bytes taken). */
const edits: [string, () => void, (() => void)?][] = [
	['mapActions.addAction', () => mapActions.addAction(action('new'))],
	['mapActions.addAction into a conditional', () => mapActions.addAction(action('new'), '', 'b-if')],
	['mapActions.insertAction', () => mapActions.insertAction(action('new'), 'b-start', 'before')],
	['mapActions.removeAction', () => mapActions.removeAction('b-start')],
	['mapActions.updateAction', () => mapActions.updateAction({ ...action('b-ev'), name: 'x' }, 'b-event')],
	['mapActions.setActions of another map', () => mapActions.setActions([action('n')], '', '', 'c')],
	['mapStoryEvents.add', () => void mapStoryEvents.add('a')],
	['mapStoryEvents.remove', () => mapStoryEvents.remove('b-event')],
	['mapStoryEvents.insertAt', () => mapStoryEvents.insertAt({ id: 'e2', name: 'E', actions: [] }, 0, 'c')],
	['mapStoryEvents.update', () => mapStoryEvents.update({ id: 'b-event', name: 'Renamed', actions: [] })],
	[
		'mapStoryEvents.updateAction',
		() => mapStoryEvents.updateAction({ ...action('a-ev'), name: 'y' }, 'a', 'a-event')
	],
	['storyMaps.addMap', () => storyMaps.addMap(record('d'))],
	['storyMaps.removeMap', () => storyMaps.removeMap('a')],
	['storyMaps.updateMap', () => storyMaps.updateMap({ ...record('c'), name: 'C' })],
	['initialMapActions.setActions', () => initialMapActions.setActions([action('z')], 'a')],
	['initialMapActions.addAction', () => initialMapActions.addAction(action('z'), 'c')],
	['deleting an action', () => void deleteAction('b-start')],
	[
		'undoing a deletion',
		() => restoreDeletedAction(deleted!),
		() => {
			deleted = deleteAction('b-start');
			storyBytes(currentStory());
		}
	]
];

it.each(edits)('%s keeps the story bytes whole', (_name, edit, setup) => {
	setup?.();
	const before = text();
	edit();
	expect(text()).not.toBe(before);
	expect(text()).toBe(serializeStory(currentStory()));
});
