/** The trail of lists and actions that leads to an action page, and its "bc" address value. */
export type BreadcrumbSource = { type: 'start' } | { type: 'event'; eventId: string };

export interface BreadcrumbPath {
	source: BreadcrumbSource;
	segments: { actionId: string }[];
}

export function encodeBreadcrumbPath(path: BreadcrumbPath): string {
	const first = path.source.type === 'start' ? 'start' : `event:${path.source.eventId}`;
	return encodeURIComponent([first, ...path.segments.map((segment) => `act:${segment.actionId}`)].join(','));
}

/**
 * The trail a "bc" value names, or null: an empty or undecodable value, or one whose first token is
 * neither "start" nor "event:<id>". Later tokens other than "act:<id>" are skipped.
 */
export function decodeBreadcrumbPath(value: string | null | undefined): BreadcrumbPath | null {
	if (!value) return null;
	let text: string;
	try {
		text = decodeURIComponent(value);
	} catch {
		return null;
	}
	const tokens = text.split(',').filter((token) => token !== '');
	if (tokens.length === 0) return null;
	const [first, ...rest] = tokens;
	let source: BreadcrumbSource;
	if (first === 'start') source = { type: 'start' };
	else if (first.startsWith('event:') && first.length > 'event:'.length)
		source = { type: 'event', eventId: first.slice('event:'.length) };
	else return null;
	const segments = rest
		.filter((token) => token.startsWith('act:') && token.length > 'act:'.length)
		.map((token) => ({ actionId: token.slice('act:'.length) }));
	return { source, segments };
}

/** A new trail with one more segment. */
export function appendBreadcrumbSegment(path: BreadcrumbPath, actionId: string): BreadcrumbPath {
	return {
		source: { ...path.source },
		segments: [...path.segments.map((segment) => ({ ...segment })), { actionId }]
	};
}

/** The address of an action's page, with its trail when one is known. */
export function actionPageHref(
	storyId: string,
	mapId: string,
	actionId: string,
	trail: BreadcrumbPath | null
): string {
	const query = trail ? `?bc=${encodeBreadcrumbPath(trail)}` : '';
	return `/editor/${encodeURIComponent(storyId)}/maps/${encodeURIComponent(mapId)}/${encodeURIComponent(actionId)}${query}`;
}
