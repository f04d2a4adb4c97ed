import { sitePageUrl } from './hub-format';

/** One entry of the maker's news feed. */
export interface NewsEntry {
	id: string;
	title: string;
	date: string;
	excerpt: string;
	tags: string[];
	/** A path on the maker's site. */
	url: string;
}

/** A news entry as the cards show it: texts only, and a link that stays on the maker's site. */
export interface NewsCardEntry extends Omit<NewsEntry, 'url'> {
	href: string | null;
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

/** Keeps what the cards can show of the feed's `entries`, each field as plain text. */
export function readNewsEntries(body: unknown, siteUrl: string): NewsCardEntry[] {
	const entries = (body as { entries?: unknown } | null)?.entries;
	if (!Array.isArray(entries)) throw new Error('The news feed has no entries list.');
	const seen = new Set<string>();
	const result: NewsCardEntry[] = [];
	for (const raw of entries) {
		if (typeof raw !== 'object' || raw === null) continue;
		const entry = raw as Record<string, unknown>;
		const id = String(entry.id ?? '');
		if (!id || seen.has(id)) continue;
		seen.add(id);
		result.push({
			id,
			title: text(entry.title),
			date: text(entry.date),
			excerpt: text(entry.excerpt),
			tags: Array.isArray(entry.tags) ? entry.tags.filter((tag) => typeof tag === 'string') : [],
			href: sitePageUrl(siteUrl, entry.url)
		});
	}
	return result;
}

/** Fetches the feed; any failure (no address, a refused answer, a bad body) throws. */
export async function fetchNewsEntries(
	feedUrl: string | null,
	siteUrl: string,
	fetchImpl: typeof fetch = (input, init) => globalThis.fetch(input, init)
): Promise<NewsCardEntry[]> {
	if (!feedUrl) throw new Error('No news feed address is configured.');
	const response = await fetchImpl(feedUrl);
	if (!response.ok) throw new Error(`The news feed answered ${response.status}.`);
	return readNewsEntries(await response.json(), siteUrl);
}
