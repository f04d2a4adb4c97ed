/** How a JSON parameter is shown as text and read back from the text typed into it. */

/** The text of a stored value: text as it is, anything else as indented JSON (empty when it has none). */
export function jsonFieldText(value: unknown): string {
	if (typeof value === 'string') return value;
	try {
		return JSON.stringify(value ?? null, null, 2) ?? '';
	} catch {
		return '';
	}
}

/** The parsed value of typed text, or an error when it is not JSON. */
export function parseJsonField(text: string): { ok: true; value: unknown } | { ok: false } {
	try {
		return { ok: true, value: JSON.parse(text) };
	} catch {
		return { ok: false };
	}
}
