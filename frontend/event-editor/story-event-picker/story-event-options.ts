/**
 * What the story-event picker lists and how its active option moves: pure, so the keys can be
 * checked without a page.
 */
import { isConditionalAction, type ActionEntry, type StoryEvent } from '$model';

/** The events offered: the visible ones whose name holds the query (trimmed, any case). */
export function pickerEvents(events: readonly StoryEvent[], query: string): StoryEvent[] {
	const wanted = query.trim().toLowerCase();
	return events.filter(
		(event) =>
			!!event &&
			!event.hidden &&
			(!wanted || (typeof event.name === 'string' ? event.name : '').toLowerCase().includes(wanted))
	);
}

/** The labels of an event's first three actions ("..." on the third when there are more). */
export function eventActionLabels(event: StoryEvent): string[] {
	const actions: ActionEntry[] = Array.isArray(event?.actions) ? event.actions : [];
	if (actions.length === 0) return ['No actions'];
	const labels = actions.slice(0, 3).map((action) => {
		if (isConditionalAction(action)) return 'if';
		const name = (action as { name?: unknown })?.name;
		return typeof name === 'string' && name ? name : 'Untitled action';
	});
	if (actions.length > 3) labels[2] += '...';
	return labels;
}

/** The option made active when the list opens: the chosen event, else the first, else none (-1). */
export function activeOnOpen(options: readonly StoryEvent[], chosenId: string): number {
	const chosen = chosenId ? options.findIndex((event) => event.id === chosenId) : -1;
	return chosen >= 0 ? chosen : options.length > 0 ? 0 : -1;
}

/** After the list changed: the active option stays when it still exists, else as on opening. */
export function activeAfterChange(active: number, options: readonly StoryEvent[], chosenId: string): number {
	if (active >= 0 && active < options.length) return active;
	return activeOnOpen(options, chosenId);
}

/** One step of the arrow keys, wrapping around; from none the first option becomes active. */
export function steppedActive(active: number, count: number, step: 1 | -1): number {
	if (count <= 0) return -1;
	if (active < 0 || active >= count) return 0;
	return (active + step + count) % count;
}
