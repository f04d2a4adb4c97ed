import { executeOfType } from '../execute-seams';
import type { ActionDefinition, ParameterOption, VisibilityPredicate } from '../types';

/** A built-in definition whose `execute` plays the routine installed for its type. */
export function builtIn(definition: Omit<ActionDefinition, 'execute'>): ActionDefinition {
	return { ...definition, execute: executeOfType(definition.type) };
}

/** A visibility predicate that also says its rule in words. */
export function shownWhen(
	when: string,
	test: (values: Record<string, unknown>) => boolean
): VisibilityPredicate {
	return Object.assign((values: Record<string, unknown>) => test(values), { when });
}

/** Whether a parameter value counts as set (a non-empty value). */
export function isSet(value: unknown): boolean {
	return value !== undefined && value !== null && value !== '' && value !== false;
}

export const faceDirectionOptions: ParameterOption[] = [
	{ value: 'down', label: 'Down' },
	{ value: 'up', label: 'Up' },
	{ value: 'left', label: 'Left' },
	{ value: 'right', label: 'Right' }
];

/** The directions plus "none" (keep the facing the move gives). */
export const faceAfterMoveOptions: ParameterOption[] = [
	{ value: 'none', label: 'None' },
	...faceDirectionOptions
];

export const saveSlotOptions: ParameterOption[] = [
	{ value: 'slot-1', label: 'Slot 1' },
	{ value: 'slot-2', label: 'Slot 2' },
	{ value: 'slot-3', label: 'Slot 3' }
];

/** Image properties of a new Show Image or Set Image Properties action. */
export function defaultImageProperties(inGameImageId = '') {
	return { inGameImageId, position: { x: 50, y: 50 }, scale: { x: 1, y: 1 }, opacity: 1, rotation: 0 };
}
