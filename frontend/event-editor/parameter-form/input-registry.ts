/**
 * The inputs of the parameter form, one per parameter kind. The form looks a parameter's kind up
 * here and mounts what is registered; kinds whose special input is not registered get the plain,
 * working input the form carries for them (a select over the story's records of that kind, number
 * fields, a text field), and a kind the form does not know shows "Unsupported parameter type".
 *
 * An input is given the parameter's current value and reports a new one with `onchange`; it never
 * edits the action itself. Inputs that write more than their own key (a created animation set that
 * fills sibling parameters) use `writeParameter`.
 */
import type { Component } from 'svelte';
import type { ActionEntry } from '$model';
import type { ParameterDefinition } from '$runtime/actions/types';

export interface ParameterInputProps {
	/** The parameter's key in the action (or in its `pluginParams`). */
	paramKey: string;
	parameter: ParameterDefinition;
	/** The value read for the key, with the parameter's default when it is null or absent. */
	value: unknown;
	/** Writes the key; the action page saves the action once per call. */
	onchange: (value: unknown) => void;
	/** The action being edited (read only: write through `onchange` or `writeParameter`). */
	action: ActionEntry;
	/** Every parameter's read value (hidden ones included). */
	values: Record<string, unknown>;
	/** Writes another key of the same action. */
	writeParameter: (key: string, value: unknown) => void;
}

/**
 * Where the input sits: inside the form's field label (label and tooltip from the definition,
 * layout from `columnDisplay`), inside a field label that always puts the label beside it, or on
 * its own (the input shows its label itself).
 */
export type ParameterInputLayout = 'field' | 'field-row' | 'bare';

export interface ParameterInputEntry {
	component: Component<ParameterInputProps>;
	layout: ParameterInputLayout;
}

/** Kinds whose input some part of the editor registers; the form carries a plain one meanwhile. */
const registered = new Map<string, ParameterInputEntry>();
/** The form's own inputs: the simple ones and the plain stand-ins. */
const builtIn = new Map<string, ParameterInputEntry>();

/**
 * Registers the input of a kind, in place of the form's own; the result takes it out again (the
 * form's own input, when it has one, comes back).
 */
export function registerParameterInput(
	kind: string,
	component: Component<ParameterInputProps>,
	options: { layout?: ParameterInputLayout } = {}
): () => void {
	const entry: ParameterInputEntry = { component, layout: options.layout ?? 'field' };
	const before = registered.get(kind);
	registered.set(kind, entry);
	return () => {
		if (registered.get(kind) !== entry) return;
		if (before) registered.set(kind, before);
		else registered.delete(kind);
	};
}

/** The form's own input of a kind (used by the form's modules only). */
export function setBuiltInParameterInput(
	kind: string,
	component: Component<ParameterInputProps>,
	layout: ParameterInputLayout = 'field'
): void {
	builtIn.set(kind, { component, layout });
}

/** The input shown for a kind: the registered one, else the form's own; undefined when unsupported. */
export function parameterInputFor(kind: string): ParameterInputEntry | undefined {
	return registered.get(kind) ?? builtIn.get(kind);
}

/** Whether a part of the editor registered its own input for the kind. */
export function hasRegisteredParameterInput(kind: string): boolean {
	return registered.has(kind);
}
