/**
 * The one-line preview of a parameter value: an event's name, a shortened dialogue line, a
 * position. Action rows show it as a badge; lookups of names read the active map (its placed NPCs,
 * images and events) and the story (assets, maps, variables).
 */
import { get } from 'svelte/store';
import {
	activeMapObj,
	currentStory,
	flattenActions,
	isConditionalAction,
	type Action,
	type Story,
	type StoryMap
} from '$model';
import type { ParameterDefinition } from '$runtime/actions/types';

export const previewTextLength = 30;

/** The text itself when it has at most `max` characters, else its first `max` and "…". */
export function truncateText(text: string, max = previewTextLength): string {
	const characters = Array.from(text);
	return characters.length <= max ? text : `${characters.slice(0, max).join('')}…`;
}

/** The value as a number with no decimals; "0" when it is not a finite number. */
export function formatWholeNumber(value: unknown): string {
	const number = typeof value === 'number' ? value : Number(value);
	if (!Number.isFinite(number)) return '0';
	const rounded = Math.round(number);
	return String(Object.is(rounded, -0) ? 0 : rounded);
}

/** What the previews look names up in. */
export interface PreviewLookups {
	story: Story | null | undefined;
	/** The active map. */
	map: StoryMap | null | undefined;
}

function currentLookups(): PreviewLookups {
	return { story: currentStory(), map: get(activeMapObj) };
}

function isRecord(value: unknown): value is Record<string, unknown> {
	return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isEmpty(value: unknown): boolean {
	if (value === undefined || value === null || value === '') return true;
	if (Array.isArray(value)) return value.length === 0;
	return isRecord(value) && Object.keys(value).length === 0;
}

function nameIn(list: unknown, id: unknown): string | undefined {
	if (!Array.isArray(list) || typeof id !== 'string' || !id) return undefined;
	const record = list.find((entry) => isRecord(entry) && entry.id === id) as { name?: unknown } | undefined;
	return typeof record?.name === 'string' && record.name ? record.name : undefined;
}

function mapActionsOfType(map: StoryMap | null | undefined, type: string): Action[] {
	return flattenActions(map).filter(
		(entry): entry is Action => !isConditionalAction(entry) && entry?.type === type
	);
}

/** The character name of the NPC a spawn action of the active map places under that in-game id. */
function placedNpcName(lookups: PreviewLookups, inGameCharacterId: unknown): string | undefined {
	if (typeof inGameCharacterId !== 'string' || !inGameCharacterId) return undefined;
	const spawn = mapActionsOfType(lookups.map, 'spawnNPCAction').find(
		(action) => action.inGameCharacterId === inGameCharacterId
	);
	return spawn ? nameIn(lookups.story?.characters, spawn.characterId) : undefined;
}

/** The name of the image a show-image action of the active map shows under that in-game id. */
function placedImageName(lookups: PreviewLookups, inGameImageId: unknown): string | undefined {
	if (typeof inGameImageId !== 'string' || !inGameImageId) return undefined;
	const show = mapActionsOfType(lookups.map, 'showImageAction').find(
		(action) => isRecord(action.imageProperties) && action.imageProperties.inGameImageId === inGameImageId
	);
	return show ? nameIn(lookups.story?.images, show.imageId) : undefined;
}

/** The name of the event an add-event action of the active map places under that instance id. */
function placedEventName(lookups: PreviewLookups, instanceId: unknown): string | undefined {
	if (typeof instanceId !== 'string' || !instanceId) return undefined;
	const add = mapActionsOfType(lookups.map, 'addStoryEventAction').find(
		(action) => action.instanceId === instanceId
	);
	return add ? nameIn(lookups.map?.storyEvents, add.storyEventId) : undefined;
}

function isSet(value: unknown): boolean {
	return value !== undefined && value !== null && value !== '';
}

function positionText(value: unknown): string | undefined {
	if (!isRecord(value) || !isSet(value.x) || !isSet(value.y)) return undefined;
	return `x: ${formatWholeNumber(value.x)}, y: ${formatWholeNumber(value.y)}`;
}

function textOf(value: unknown): string | undefined {
	if (typeof value === 'string') return truncateText(value);
	if (typeof value === 'number' || typeof value === 'boolean') return truncateText(String(value));
	return undefined;
}

function preview(
	parameter: ParameterDefinition,
	value: unknown,
	lookups: PreviewLookups
): string | undefined {
	const story = lookups.story;
	switch (parameter.type) {
		case 'string':
		case 'dialogue-source':
			return textOf(value);
		case 'number':
			return formatWholeNumber(value);
		case 'string-enum': {
			const option = parameter.options?.find((entry) => entry.value === value);
			return option ? option.label : textOf(value);
		}
		case 'position':
		case 'map-position':
			return positionText(value);
		case 'image':
			return nameIn(story?.images, value);
		case 'animation':
		case 'player-animation-picker':
			return nameIn(story?.animations, value);
		case 'audio':
			return nameIn(story?.audio, value);
		case 'npc':
			return nameIn(story?.characters, value);
		case 'npc-animation-picker': {
			if (!isRecord(value)) return undefined;
			const parts = [
				placedNpcName(lookups, value.inGameCharacterId),
				nameIn(story?.animations, value.animationId)
			];
			const text = parts.filter((part): part is string => !!part).join(' - ');
			return text || undefined;
		}
		case 'npc-animation-set-picker':
			return isRecord(value) ? placedNpcName(lookups, value.inGameCharacterId) : undefined;
		case 'in-map-npc':
			return placedNpcName(lookups, value);
		case 'in-map-image':
			return placedImageName(lookups, value);
		case 'set-image-properties':
			return isRecord(value) ? placedImageName(lookups, value.inGameImageId) : undefined;
		case 'story-event-id':
			return nameIn(lookups.map?.storyEvents, value);
		case 'in-map-story-event':
			return placedEventName(lookups, value);
		case 'map-and-position':
			return isRecord(value) ? nameIn(story?.maps, value.mapId) : undefined;
		case 'variable':
			return nameIn(story?.variables, value);
		case 'variable-value': {
			if (!isRecord(value)) return undefined;
			if (value.type === 'variable') return nameIn(story?.variables, value.variableId);
			if (value.type !== 'constant') return undefined;
			return typeof value.value === 'number' ? formatWholeNumber(value.value) : textOf(value.value);
		}
		default:
			return undefined;
	}
}

/** The preview of a parameter value, or undefined when it has none. */
export function formatParameterPreview(
	parameter: ParameterDefinition,
	value: unknown,
	lookups: PreviewLookups = currentLookups()
): string | undefined {
	if (!parameter || isEmpty(value)) return undefined;
	const text = preview(parameter, value, lookups);
	return text ? text : undefined;
}

/** The tooltip of a text preview: its first line, when that line is too long for the preview. */
export function formatParameterPreviewHover(
	parameter: ParameterDefinition,
	value: unknown
): string | undefined {
	if (parameter?.type !== 'string' && parameter?.type !== 'dialogue-source') return undefined;
	if (typeof value !== 'string') return undefined;
	const firstLine = value.split(/\r?\n/)[0];
	return Array.from(firstLine).length > previewTextLength ? firstLine : undefined;
}
