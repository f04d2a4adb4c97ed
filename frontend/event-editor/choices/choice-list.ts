/**
 * The choices of a Show choices action and the hidden story events they own: adding a choice makes
 * its event on the active map, removing one deletes that event.
 */
import { get } from 'svelte/store';
import { activeMap, generateId, mapStoryEvents, type Choice } from '$model';

/** The stored choices, leaving out entries that are not choices. */
export function readChoices(value: unknown): Choice[] {
	if (!Array.isArray(value)) return [];
	return value.filter(
		(entry): entry is Choice => !!entry && typeof entry === 'object' && typeof entry.choiceId === 'string'
	);
}

/**
 * The list with a new empty choice whose hidden event was just added to the active map; the list
 * itself when there is no active map or the event could not be made.
 */
export function withNewChoice(choices: readonly Choice[]): Choice[] {
	const mapId = get(activeMap);
	if (!mapId) return [...choices];
	const choiceId = generateId(
		'choice',
		choices.map((choice) => choice.choiceId)
	);
	const storyEventId = mapStoryEvents.add(mapId, { hidden: true });
	if (!storyEventId) return [...choices];
	return [...choices, { text: '', choiceId, storyEventId }];
}

/** The list without the choice; its hidden event is removed from the active map at once. */
export function withoutChoice(choices: readonly Choice[], choiceId: string): Choice[] {
	const choice = choices.find((entry) => entry.choiceId === choiceId);
	const mapId = get(activeMap);
	if (choice?.storyEventId && mapId) mapStoryEvents.remove(choice.storyEventId, mapId);
	return choices.filter((entry) => entry.choiceId !== choiceId);
}

/** The list with one choice's text replaced (a copy of that choice). */
export function withChoiceText(choices: readonly Choice[], choiceId: string, text: string): Choice[] {
	return choices.map((entry) => (entry.choiceId === choiceId ? { ...entry, text } : entry));
}
