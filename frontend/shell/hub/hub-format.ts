/**
 * Texts and order of the hub: the card's "last edited" line, the news cards' relative dates, the
 * order of the project list and the links of news entries.
 */

const dayMs = 24 * 60 * 60 * 1000;

/** "st", "nd", "rd" for days ending in 1, 2, 3 (but not 11, 12, 13), else "th". */
export function ordinalSuffix(day: number): string {
	const lastTwo = day % 100;
	if (lastTwo >= 11 && lastTwo <= 13) return 'th';
	switch (day % 10) {
		case 1:
			return 'st';
		case 2:
			return 'nd';
		case 3:
			return 'rd';
		default:
			return 'th';
	}
}

/**
 * "Last edited Jan 1st at 12:05 AM": short English month, day with its suffix, 12-hour time.
 * The time zone is the page's unless one is given.
 */
export function formatLastEdited(date: Date, timeZone?: string): string {
	const parts = new Intl.DateTimeFormat('en-US', {
		month: 'short',
		day: 'numeric',
		hour: 'numeric',
		minute: '2-digit',
		hour12: true,
		timeZone
	}).formatToParts(date);
	const part = (type: Intl.DateTimeFormatPartTypes) => parts.find((p) => p.type === type)?.value ?? '';
	const day = Number(part('day'));
	const time = `${part('hour')}:${part('minute')} ${part('dayPeriod').toUpperCase()}`;
	return `Last edited ${part('month')} ${day}${ordinalSuffix(day)} at ${time}`;
}

/**
 * How long ago a news entry was dated: "Today", "<d> days ago", "<m> months ago", "<y> years ago".
 * A date in the future reads "Today"; a date that does not parse gives empty text.
 */
export function formatRelativeDate(date: string | number | Date, now: Date = new Date()): string {
	const time = new Date(date).getTime();
	if (Number.isNaN(time)) return '';
	const days = Math.max(0, Math.trunc((now.getTime() - time) / dayMs));
	if (days === 0) return 'Today';
	if (days === 1) return '1 day ago';
	if (days < 30) return `${days} days ago`;
	const months = Math.trunc(days / 30);
	if (months === 1) return '1 month ago';
	if (months < 12) return `${months} months ago`;
	const years = Math.max(1, Math.trunc(days / 365));
	return years === 1 ? '1 year ago' : `${years} years ago`;
}

/** The part of a hub entry that orders the project list. */
export interface OrderedEntry {
	lastEdited?: Date;
	storyData: { storyName?: string } | null;
}

/**
 * Newest first; equal times by story name; entries that were never edited after all others.
 * Returns a new list.
 */
export function sortHubEntries<T extends OrderedEntry>(entries: readonly T[]): T[] {
	const time = (entry: T) => entry.lastEdited?.getTime();
	const name = (entry: T) => {
		const value: unknown = entry.storyData?.storyName;
		return typeof value === 'string' ? value : '';
	};
	return [...entries].sort((a, b) => {
		const ta = time(a);
		const tb = time(b);
		if (ta === undefined || tb === undefined) {
			if (ta === tb) return 0;
			return ta === undefined ? 1 : -1;
		}
		return tb - ta || name(a).localeCompare(name(b));
	});
}

/**
 * The address of a page of the maker's site, or null when there is no site address or the path
 * could lead anywhere else. Only a path that begins with a single "/" is accepted; backslashes
 * and control or blank characters (which browsers drop or read as "/") are refused, and the
 * result must stay on the site's own origin.
 */
export function sitePageUrl(siteUrl: string, path: unknown): string | null {
	if (!siteUrl || typeof path !== 'string') return null;
	if (!path.startsWith('/') || path.startsWith('//')) return null;
	// eslint-disable-next-line no-control-regex
	if (/[\\\u0000-\u0020\u007f]/.test(path)) return null;
	const base = siteUrl.replace(/\/+$/, '');
	try {
		const site = new URL(base);
		const target = new URL(base + path);
		if (target.origin !== site.origin) return null;
		return target.href;
	} catch {
		return null;
	}
}

/**
 * The hub's line when the projects folder could not be shown: the folder and the system's reason
 * ("no file manager is registered on this desktop" where nothing opens folders).
 */
export function openProjectsFolderFailure(path: string, failure: unknown): string {
	const text = typeof failure === 'string' ? failure : failure instanceof Error ? failure.message : '';
	const reason = text.trim().replace(/\.+$/, '');
	return `Could not open the projects folder ${path}${reason ? `: ${reason}` : ''}.`;
}
