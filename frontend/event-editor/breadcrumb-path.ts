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
