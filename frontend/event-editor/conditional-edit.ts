/** Writing one field of a conditional block, and the variables a conditional can test. */
import { derived, get } from 'svelte/store';
import {
	activeMap,
	mapActions,
	storyStore,
	type ConditionalAction,
	type StoryVariable,
	type VariableValue
} from '$model';
import { locateActionList } from './action-lists';

/** Replaces the conditional with a copy that has the given fields changed; nothing without an active map. */
export function updateConditional(conditional: ConditionalAction, change: Partial<ConditionalAction>): void {
	if (!get(activeMap)) return;
	const located = locateActionList(conditional.id);
	mapActions.updateAction(
		{ ...conditional, ...change },
		located?.storyEventId ?? '',
		located?.conditionalId ?? ''
	);
}

/** The story's global variables and those of the active map. */
export const variablesInScope = derived([storyStore, activeMap], ([story, mapId]) =>
	(Array.isArray(story.variables) ? story.variables : []).filter(
		(variable): variable is StoryVariable => !!variable && (!variable.mapId || variable.mapId === mapId)
	)
);

export function defaultValueOf(type: StoryVariable['type']): string | number | boolean {
	return type === 'number' ? 0 : type === 'boolean' ? false : '';
}

/**
 * The operand once the tested variable is of the given type: another variable stays; a constant
 * keeps its value when that is of the type, else it becomes the type's default (an unticked box
 * is false, not the template's empty text).
 */
export function operandForType(
	operand: VariableValue | undefined,
	type: StoryVariable['type']
): VariableValue {
	if (operand?.type === 'variable') return operand;
	const value = operand?.type === 'constant' ? operand.value : undefined;
	return { type: 'constant', value: typeof value === type ? value! : defaultValueOf(type) };
}
