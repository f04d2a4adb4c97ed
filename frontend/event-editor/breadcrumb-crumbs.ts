/** The crumbs of an action page's trail: their labels and where each leads. */
import {
	actionDisplayName,
	flattenActions,
	isConditionalAction,
	type ActionEntry,
	type StoryMap
} from '$model';
import { actionPageHref, type BreadcrumbPath } from './breadcrumb-path';

export interface Crumb {
	label: string;
	/** Where the crumb leads; null for the current action. */
	href: string | null;
}

function eventName(map: StoryMap | undefined, eventId: unknown): string {
	const event = (map?.storyEvents ?? []).find((entry) => entry?.id === eventId);
	return event ? event.name : 'Unknown event';
}

function namesEvent(action: ActionEntry | undefined): boolean {
	return (
		!!action &&
		!isConditionalAction(action) &&
		action.type === 'addStoryEventAction' &&
		typeof action.storyEventId === 'string' &&
		action.storyEventId !== ''
	);
}

/** How the current action is named at the end of the trail. */
export function currentCrumbLabel(map: StoryMap | undefined, action: ActionEntry): string {
	if (isConditionalAction(action)) return 'Conditional';
	if (namesEvent(action)) return eventName(map, action.storyEventId);
	return actionDisplayName(action);
}

export function breadcrumbCrumbs(
	path: BreadcrumbPath,
	currentAction: ActionEntry,
	map: StoryMap | undefined,
	storyId: string
): Crumb[] {
	const mapId = map?.id ?? '';
	const all = flattenActions(map);
	const crumbs: Crumb[] = [
		{
			label: path.source.type === 'start' ? 'On start' : eventName(map, path.source.eventId),
			href: `/editor/${encodeURIComponent(storyId)}/maps/${encodeURIComponent(mapId)}`
		}
	];
	path.segments.forEach((segment, index) => {
		const action = all.find((entry) => entry?.id === segment.actionId);
		const label = !action
			? 'Unknown'
			: namesEvent(action)
				? eventName(map, action.storyEventId)
				: actionDisplayName(action);
		const before = { source: path.source, segments: path.segments.slice(0, index) };
		crumbs.push({ label, href: actionPageHref(storyId, mapId, segment.actionId, before) });
	});
	crumbs.push({ label: currentCrumbLabel(map, currentAction), href: null });
	return crumbs;
}
