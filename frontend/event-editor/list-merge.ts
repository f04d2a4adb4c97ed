/**
 * Taking back one change of an action list while keeping what was done to the list since: the
 * arithmetic of the structural undo and of the undo of a paste. Lists are compared by action id;
 * the records laid down are always the ones the list holds now, so later parameter edits stay.
 */
import type { ActionEntry } from '$model';

const idOf = (action: ActionEntry | undefined) => action?.id;

/**
 * The recorded order laid over the current list: the places of the actions both lists hold are
 * filled with them in the recorded order; actions added since keep their places, and actions
 * deleted since stay deleted.
 */
export function orderOverCurrent(
	recorded: readonly ActionEntry[],
	current: readonly ActionEntry[]
): ActionEntry[] {
	const currentIds = new Set(current.map(idOf));
	const recordedIds = new Set(recorded.map(idOf));
	const byId = new Map(current.map((action) => [idOf(action), action]));
	const queue = recorded
		.filter((action) => currentIds.has(idOf(action)))
		.map((action) => byId.get(idOf(action))!);
	let next = 0;
	return current.map((action) => (recordedIds.has(idOf(action)) ? queue[next++] : action));
}

/** The list without the actions of the given ids. */
export function withoutIds(list: readonly ActionEntry[], ids: ReadonlySet<string>): ActionEntry[] {
	return list.filter((action) => !ids.has(idOf(action) ?? ''));
}

/**
 * Puts actions back into a list they were taken from: each goes right after the nearest action
 * above it in `original` that the list still holds (at the top when there is none), in the order of
 * `original`. Actions the list already holds are left where they are.
 */
export function reinsertAsBefore(
	current: readonly ActionEntry[],
	original: readonly ActionEntry[],
	actions: readonly ActionEntry[]
): ActionEntry[] {
	const result = [...current];
	const present = new Set(result.map(idOf));
	const wanted = new Map(actions.map((action) => [idOf(action), action]));
	for (let i = 0; i < original.length; i++) {
		const id = idOf(original[i]);
		const action = wanted.get(id);
		if (!action || present.has(id)) continue;
		let at = 0;
		for (let j = i - 1; j >= 0; j--) {
			const index = result.findIndex((entry) => idOf(entry) === idOf(original[j]));
			if (index >= 0) {
				at = index + 1;
				break;
			}
		}
		result.splice(at, 0, action);
		present.add(id);
	}
	return result;
}
