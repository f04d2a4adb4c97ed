/** Asset search: whether the query occurs, ignoring case and surrounding blanks, in any of the fields. */
export function matchesAnyField(query: string, ...fields: (string | null | undefined)[]): boolean {
	const needle = query.trim().toLowerCase();
	if (!needle) return true;
	return fields.some((field) => typeof field === 'string' && field.toLowerCase().includes(needle));
}
