/**
 * A pack record becomes part of the project's story, and a story holding data nested deeper than
 * `maxStoryDataDepth` lists and objects is refused when the project is opened: a record's field
 * nested too deep is left out, with a warning, before anything of it is written.
 */
// A relative import: the pack writer, which reads records through this, also runs in the host's
// tests, outside the editor's import aliases.
import { maxStoryDataDepth } from '../model/limits';
import { displayEntryName } from './pack-paths';

/** Levels of lists and objects a record may hold, itself counted: it sits in one of the story's lists. */
export const maxPackRecordDepth = maxStoryDataDepth - 1;

/**
 * Whether a value holds lists and objects more than `levels` deep (the value itself being the
 * first level). Walks with a stack of its own, so any depth is safe, and stops at the first
 * level too many.
 */
export function nestedDeeperThan(value: unknown, levels: number): boolean {
	if (typeof value !== 'object' || value === null) return false;
	const stack: [object, number][] = [[value, 1]];
	while (stack.length > 0) {
		const [item, depth] = stack.pop()!;
		if (depth > levels) return true;
		for (const inner of Array.isArray(item) ? item : Object.values(item))
			if (typeof inner === 'object' && inner !== null) stack.push([inner, depth + 1]);
	}
	return false;
}

/**
 * The record without its fields nested too deep for the story: the record itself when none is,
 * else a shallow copy without them, each told to `warn`.
 */
export function keepWithinStoryDepth(
	record: Record<string, unknown>,
	label: string,
	warn: (text: string) => void
): Record<string, unknown> {
	let kept = record;
	for (const [field, value] of Object.entries(record)) {
		// The field's value is the record's second level.
		if (!nestedDeeperThan(value, maxPackRecordDepth - 1)) continue;
		if (kept === record) kept = { ...record };
		delete kept[field];
		warn(
			`${label}: left out "${displayEntryName(field)}", which holds data nested more than ${maxStoryDataDepth} levels deep.`
		);
	}
	return kept;
}
