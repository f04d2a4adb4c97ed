/** The licences the pack's licence field suggests. */
export const licenseSuggestions = [
	'CC0',
	'CC-BY 3.0',
	'CC-BY 4.0',
	'CC-BY-SA 4.0',
	'CC-BY-NC 4.0',
	'CC-BY-NC-SA 4.0',
	'MIT',
	'Apache-2.0',
	'GPL-3.0'
] as const;

/** All of them for an empty text, else those holding the text (ignoring case) that are not equal to it. */
export function filterLicenseSuggestions(text: string): string[] {
	const query = String(text ?? '')
		.trim()
		.toLowerCase();
	if (query === '') return [...licenseSuggestions];
	return licenseSuggestions.filter((license) => {
		const lower = license.toLowerCase();
		return lower.includes(query) && lower !== query;
	});
}
