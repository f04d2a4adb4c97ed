/**
 * How often the story's maps name a record: every action parameter, conditional, placement or
 * story event that holds the record's id as a value. The delete confirmation says it, so that a
 * user is not surprised later by an action that finds nothing.
 */
import type { Story } from '$model';

/** The number of values inside the maps that equal the id (the maps' own ids not counted). */
export function countAssetUses(story: Pick<Story, 'maps'> | null | undefined, id: string): number {
	if (!id || !Array.isArray(story?.maps)) return 0;
	let count = 0;
	const seen = new Set<object>();
	const visit = (value: unknown, key: string | null, depth: number) => {
		if (typeof value === 'string') {
			if (value === id && key !== 'id') count += 1;
			return;
		}
		if (typeof value !== 'object' || value === null || seen.has(value) || depth > 200) return;
		seen.add(value);
		if (Array.isArray(value)) for (const inner of value) visit(inner, null, depth + 1);
		else for (const [innerKey, inner] of Object.entries(value)) visit(inner, innerKey, depth + 1);
	};
	for (const map of story.maps) visit(map, null, 0);
	return count;
}

/** The confirmation's text: the uses, when there are any, before the usual warning. */
export function deleteConfirmationText(uses: number): string {
	const warning = 'This action cannot be undone.';
	if (uses <= 0) return warning;
	const times = uses === 1 ? '1 time' : `${uses} times`;
	return `Actions and map placements use this asset ${times}; they will no longer find it. ${warning}`;
}
