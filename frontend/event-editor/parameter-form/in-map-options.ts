/**
 * The options of the selects of things placed on the active map by its actions: spawned NPCs, shown
 * images and added events, each labelled with what it is and the action that places it.
 */
import {
	currentStory,
	inGameCharacters,
	inGameImages,
	mapStoryEvents,
	type Action,
	type Story,
	type StoryEvent
} from '$model';

export interface InMapOption {
	value: string;
	label: string;
}

function nameOf(list: unknown, id: unknown): string | undefined {
	if (!Array.isArray(list)) return undefined;
	const record = list.find((entry) => entry && (entry as { id?: unknown }).id === id) as
		{ name?: unknown } | undefined;
	return record && typeof record.name === 'string' ? record.name : undefined;
}

function actionName(action: Action, fallback: string): string {
	return typeof action.name === 'string' && action.name ? action.name : fallback;
}

export function npcOptionLabel(story: Story, characterId: string, action: Action): string {
	return `${nameOf(story.characters, characterId) ?? 'Unknown NPC'} (From action: ${actionName(action, 'Spawn NPC')})`;
}

export function imageOptionLabel(story: Story, imageAssetId: string): string {
	return `${nameOf(story.images, imageAssetId) ?? 'Unknown image'} (From action: Show Image)`;
}

export function storyEventOptionLabel(events: readonly StoryEvent[], action: Action): string {
	return `${nameOf(events, action.storyEventId) ?? 'Unknown event'} (From action: ${actionName(action, 'Add event')})`;
}

/** NPCs the active map's spawn actions place. */
export function inMapNpcOptions(story: Story = currentStory()): InMapOption[] {
	return inGameCharacters
		.getAllInMap()
		.map((entry) => ({ value: entry.id, label: npcOptionLabel(story, entry.character, entry.action) }));
}

/** Images the active map's show-image actions place. */
export function inMapImageOptions(story: Story = currentStory()): InMapOption[] {
	return inGameImages
		.getAllInMap()
		.map((entry) => ({ value: entry.id, label: imageOptionLabel(story, entry.imageAssetId) }));
}

/** Events placed by the active map's add-event actions (those with an instance id). */
export function inMapStoryEventOptions(events: readonly StoryEvent[]): InMapOption[] {
	return mapStoryEvents
		.addStoryEventActions()
		.map((action) => ({ value: String(action.instanceId), label: storyEventOptionLabel(events, action) }));
}
