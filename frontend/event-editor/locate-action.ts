/** Where an action of a map lives: the story event whose list holds it (at any depth), else the start list. */
import { findActionParent, type ActionEntry, type StoryMap } from '$model';

export interface LocatedAction {
	/** The event whose list holds the action; empty for the start list. */
	storyEventId: string;
	/** The conditional that directly holds it; empty at the top of its list. */
	conditionalId: string;
	action: ActionEntry;
}

export function locateAction(map: StoryMap | undefined, actionId: string): LocatedAction | null {
	if (!map || !actionId) return null;
	for (const event of Array.isArray(map.storyEvents) ? map.storyEvents : []) {
		if (!event || !Array.isArray(event.actions)) continue;
		const found = findActionParent(event.actions, actionId);
		if (found) return { storyEventId: event.id, ...found };
	}
	const found = Array.isArray(map.initialActions)
		? findActionParent(map.initialActions, actionId)
		: undefined;
	return found ? { storyEventId: '', ...found } : null;
}
