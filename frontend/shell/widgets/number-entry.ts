/**
 * Reads a number typed into a number field. An empty or unreadable entry gives null, so a field
 * never hands NaN to its owner.
 */
export function parseNumberEntry(text: string): number | null {
	const trimmed = text.trim();
	if (trimmed === '') return null;
	const number = Number(trimmed);
	return Number.isFinite(number) ? number : null;
}
