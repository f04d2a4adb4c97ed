/**
 * Record ids and name keys.
 *
 * Record ids are short lower-case base-36 strings, unique within their own list only.
 * Keys are slugs of display names; dialogue scripts refer to portraits and sound profiles by key.
 */

/**
 * Draws a new record id that is not in `usedIds`.
 *
 * The label only documents what the id is for at the call site; it never enters the id.
 * The id is the base-36 digits of a random fraction, cut to `length` characters (fewer when the
 * fraction has fewer digits). An empty draw (a fraction of exactly 0) is drawn again.
 */
export function generateId(_label: string, usedIds: Iterable<string> = [], length = 8): string {
	const used = usedIds instanceof Set ? (usedIds as Set<string>) : new Set(usedIds);
	for (;;) {
		const id = Math.random()
			.toString(36)
			.slice(2, 2 + length);
		if (id !== '' && !used.has(id)) return id;
	}
}

/** Key of a display name: "NPC 1" gives "npc_1", "Old Man!" gives "old_man". */
export function toKey(name: string): string {
	return String(name ?? '')
		.trim()
		.toLowerCase()
		.replace(/[^a-z0-9]+/g, '_')
		.replace(/^_/, '')
		.replace(/_$/, '');
}
