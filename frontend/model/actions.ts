/**
 * Stored shape of action lists: the entries of a map's `initialActions`, of each story event's
 * `actions` and of the nested `actions` of conditionals. What each type's parameters mean belongs
 * to the action definitions; the model only moves records around and keeps every key.
 */

/** The right-hand side of a conditional or a variable assignment. */
export type VariableValue =
	{ type: 'constant'; value: string | number | boolean } | { type: 'variable'; variableId: string };

/** One option of a choices action; its story event is played when it is picked. */
export interface Choice {
	text: string;
	choiceId: string;
	storyEventId: string;
}

/**
 * A built-in action (parameters as flat keys) or a plug-in action
 * (type "plugin:<plugin-slug>:<action-slug>" with `pluginName`, `actionName`, `pluginParams`).
 */
export interface Action {
	id: string;
	type: string;
	name?: string;
	isConditional?: false;
	[param: string]: unknown;
}

export type Comparison = '=' | '!=' | '<' | '>' | '<=' | '>=';

/** A block whose nested actions play when its test holds. */
export interface ConditionalAction {
	isConditional: true;
	id: string;
	variableId: string;
	comparison: Comparison;
	/** Spelled so in every stored story; do not correct. */
	eqaulsTo: VariableValue;
	actions: ActionEntry[];
	[key: string]: unknown;
}

/** One element of an action list. */
export type ActionEntry = Action | ConditionalAction;

/** Whether a list entry is a conditional block with a nested list. */
export function isConditionalAction(entry: unknown): entry is ConditionalAction {
	return (
		typeof entry === 'object' &&
		entry !== null &&
		(entry as { isConditional?: unknown }).isConditional === true &&
		Array.isArray((entry as { actions?: unknown }).actions)
	);
}

/** How many conditionals deep the list goes: 0 without conditionals, 1 with one holding none, ... */
export function conditionalNestingLevels(entries: readonly unknown[]): number {
	let deepest = 0;
	const stack: [readonly unknown[], number][] = [[entries, 0]];
	while (stack.length > 0) {
		const [list, level] = stack.pop()!;
		for (const entry of list) {
			if (!isConditionalAction(entry)) continue;
			deepest = Math.max(deepest, level + 1);
			stack.push([entry.actions, level + 1]);
		}
	}
	return deepest;
}

/**
 * How many conditionals hold the list of the conditional `conditionalId` inside `entries`, that
 * one included (0 for the list itself when the id is empty); -1 when there is no such conditional.
 */
export function conditionalLevelOf(entries: readonly unknown[], conditionalId: string): number {
	if (!conditionalId) return 0;
	const stack: [readonly unknown[], number][] = [[entries, 0]];
	while (stack.length > 0) {
		const [list, level] = stack.pop()!;
		for (const entry of list) {
			if (!isConditionalAction(entry)) continue;
			if (entry.id === conditionalId) return level + 1;
			stack.push([entry.actions, level + 1]);
		}
	}
	return -1;
}
