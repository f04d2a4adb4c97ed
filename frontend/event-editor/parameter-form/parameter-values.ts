/**
 * What the parameter form edits: the definition of an action's type (built-in or plug-in), the
 * values it reads (plug-in actions keep theirs under `pluginParams`, built-ins as own fields, each
 * falling back to the parameter's default), how it writes one back, and which parameters it shows.
 */
import type { ActionEntry } from '$model';
import { getActionDefinition } from '$runtime/actions/registry';
import type { ParameterDefinition, ParameterVisibility } from '$runtime/actions/types';
import type { PluginDefinition } from '$runtime/plugins/plugin-registry';
import { pluginRegistry } from '$runtime/plugins/plugin-registry';
import { isPluginActionType } from '$runtime/plugins/plugin-slug';

export interface FormDefinition {
	parameterDefs: Record<string, ParameterDefinition>;
	parameterVisibility?: ParameterVisibility;
	/** The plug-in the action type belongs to. */
	plugin?: PluginDefinition;
}

/** The definition the form is built from; undefined when no registry knows the type. */
export function formDefinitionOf(action: ActionEntry): FormDefinition | undefined {
	const type = typeof action?.type === 'string' ? action.type : '';
	if (isPluginActionType(type)) {
		const entry = pluginRegistry.getAction(type);
		if (!entry) return undefined;
		return {
			parameterDefs: entry.actionDef.parameterDefs ?? {},
			parameterVisibility: entry.actionDef.parameterVisibility,
			plugin: entry.plugin
		};
	}
	const definition = getActionDefinition(type);
	if (!definition) return undefined;
	return {
		parameterDefs: definition.parameterDefs ?? {},
		parameterVisibility: definition.parameterVisibility
	};
}

function isPluginAction(action: ActionEntry): boolean {
	return isPluginActionType(typeof action?.type === 'string' ? action.type : undefined);
}

function pluginParamsOf(action: ActionEntry): Record<string, unknown> {
	const params = action.pluginParams;
	return params && typeof params === 'object' && !Array.isArray(params)
		? (params as Record<string, unknown>)
		: {};
}

/** The stored value of a key, or the parameter's default when that is null or absent. */
export function readParameter(
	action: ActionEntry,
	key: string,
	parameter: ParameterDefinition | undefined
): unknown {
	const stored = isPluginAction(action) ? pluginParamsOf(action)[key] : action[key];
	return stored === null || stored === undefined ? parameter?.defaultValue : stored;
}

/**
 * Sets a key on the action in place: its own field, or a copy of `pluginParams` with the key set
 * (made when it is missing) for a plug-in action.
 */
export function writeParameter(action: ActionEntry, key: string, value: unknown): void {
	const record = action as Record<string, unknown>;
	if (isPluginAction(action)) record.pluginParams = { ...pluginParamsOf(action), [key]: value };
	else record[key] = value;
}

/** Every parameter's read value, hidden ones included: what visibility predicates are given. */
export function readAllParameters(action: ActionEntry, definition: FormDefinition): Record<string, unknown> {
	const values: Record<string, unknown> = {};
	for (const [key, parameter] of Object.entries(definition.parameterDefs)) {
		values[key] = readParameter(action, key, parameter);
	}
	return values;
}

/**
 * Whether the form shows a parameter. A predicate that throws (plug-in code) shows the parameter and
 * logs the fault, so the rest of the form keeps working.
 */
export function isParameterShown(
	definition: FormDefinition,
	key: string,
	values: Record<string, unknown>
): boolean {
	const parameter = definition.parameterDefs[key];
	if (!parameter || parameter.hidden) return false;
	const predicate = definition.parameterVisibility?.[key];
	if (typeof predicate !== 'function') return true;
	try {
		return predicate(values) !== false;
	} catch (error) {
		console.error(`[event-editor] the visibility rule of "${key}" failed; showing the parameter`, error);
		return true;
	}
}
