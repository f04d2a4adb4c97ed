/**
 * The events library's search: an event is found by its name or by the preview text of any of its
 * actions' previewed parameters, at any depth. Name matches come first, each group in map order.
 */
import { isConditionalAction, type ActionEntry, type StoryEvent } from '$model';
import { getActionDefinition } from '$runtime/actions/registry';
import { formatParameterPreview } from '../previews/parameter-preview';

/** The lower-cased, non-empty preview texts of an event's actions, nested ones included. */
export function storyEventPreviewTexts(event: StoryEvent): string[] {
	const texts: string[] = [];
	const visit = (list: unknown) => {
		if (!Array.isArray(list)) return;
		for (const entry of list as ActionEntry[]) {
			if (!entry || typeof entry !== 'object') continue;
			if (isConditionalAction(entry)) {
				visit(entry.actions);
				continue;
			}
			const definition = typeof entry.type === 'string' ? getActionDefinition(entry.type) : undefined;
			for (const [key, parameter] of Object.entries(definition?.parameterDefs ?? {})) {
				if (!parameter?.previewInActionsList) continue;
				try {
					const text = formatParameterPreview(parameter, (entry as Record<string, unknown>)[key]);
					if (text) texts.push(text.toLowerCase());
				} catch (error) {
					console.warn('[events library] no preview for', entry.type, key, error);
				}
			}
		}
	};
	visit(event?.actions);
	return texts;
}

/** The events a query lists; every event for an empty query. */
export function searchStoryEvents(events: readonly StoryEvent[], query: string): StoryEvent[] {
	const needle = query.trim().toLowerCase();
	if (!needle) return [...events];
	const byName: StoryEvent[] = [];
	const byPreview: StoryEvent[] = [];
	for (const event of events) {
		const name = typeof event.name === 'string' ? event.name.toLowerCase() : '';
		if (name.includes(needle)) byName.push(event);
		else if (storyEventPreviewTexts(event).some((text) => text.includes(needle))) byPreview.push(event);
	}
	return [...byName, ...byPreview];
}
