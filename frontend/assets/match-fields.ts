/**
 * Asset search, shared by the project assets page, the action picker and the map palettes: a
 * query matches a text that contains it, or whose characters include the query's in order
 * ("drgn" finds "Dragon"), ignoring case and surrounding blanks.
 */

/** Whether the query matches the text. An empty query matches; an empty text never does. */
export function fuzzyMatch(text: string | null | undefined, query: string | null | undefined): boolean {
	const needle = (query ?? '').trim().toLowerCase();
	if (!needle) return true;
	const haystack = (typeof text === 'string' ? text : '').trim().toLowerCase();
	if (!haystack) return false;
	if (haystack.includes(needle)) return true;
	// Walk the text once, moving through the query at each equal character (by code point).
	const wanted = [...needle];
	let next = 0;
	for (const char of haystack) {
		if (char === wanted[next]) next += 1;
		if (next === wanted.length) return true;
	}
	return false;
}

/**
 * Whether the query matches at least one non-empty text of the list. A blank query matches
 * whatever the list holds, so a cleared search shows everything.
 */
export function matchesAnyField(query: string, fields: readonly (string | null | undefined)[]): boolean {
	if (!query.trim()) return true;
	return fields.some((field) => typeof field === 'string' && field !== '' && fuzzyMatch(field, query));
}
