/**
 * The registry of action types: one definition per type, in registration order, filled with the
 * built-ins when this module loads. Plug-in types live in the plug-in registry, not here.
 */
import { generateId } from '$model';
import { pluginRegistry } from '../plugins/plugin-registry';
import { isPluginActionType } from '../plugins/plugin-slug';
import { builtInActionDefinitions } from './built-in-definitions';
import type { Action, ActionAddContext, ActionDefinition, ParameterDefinition } from './types';

const definitions = new Map<string, ActionDefinition>();

/**
 * Stores a definition under its type. A type registered again is replaced where it stands in the
 * order, with a warning.
 */
export function registerActionDefinition(definition: ActionDefinition): void {
	if (!definition?.type) return;
	if (definitions.has(definition.type)) {
		console.warn(`Action type "${definition.type}" already registered, overwriting.`);
	}
	definitions.set(definition.type, definition);
}

/** The definition of a built-in (or otherwise registered) type; plug-in types are not here. */
export function getActionDefinition(type: string): ActionDefinition | undefined {
	return definitions.get(type);
}

export function getAllActionDefinitions(): ActionDefinition[] {
	return [...definitions.values()];
}

export function getActionDefinitionsByCategory(category: string): ActionDefinition[] {
	return getAllActionDefinitions().filter((definition) => definition.meta?.category === category);
}

for (const definition of builtInActionDefinitions) registerActionDefinition(definition);

/** The defaults of a parameter table, each deep-copied (an undefined default stays undefined). */
export function parameterDefaults(parameterDefs: Record<string, ParameterDefinition> | undefined) {
	const values: Record<string, unknown> = {};
	for (const [key, parameter] of Object.entries(parameterDefs ?? {})) {
		if (parameter && 'defaultValue' in parameter) values[key] = structuredClone(parameter.defaultValue);
	}
	return values;
}

/** The action's parameter values with each missing one replaced by its default (visibility input). */
export function valuesWithDefaults(
	parameterDefs: Record<string, ParameterDefinition> | undefined,
	values: Record<string, unknown>
): Record<string, unknown> {
	const result: Record<string, unknown> = { ...values };
	for (const [key, parameter] of Object.entries(parameterDefs ?? {})) {
		if (result[key] === undefined) result[key] = parameter?.defaultValue;
	}
	return result;
}

/** Whether the editor shows a parameter of an action with these values. */
export function isParameterVisible(
	definition: Pick<ActionDefinition, 'parameterDefs' | 'parameterVisibility'>,
	key: string,
	values: Record<string, unknown>
): boolean {
	const predicate = definition.parameterVisibility?.[key];
	return predicate ? predicate(valuesWithDefaults(definition.parameterDefs, values)) : true;
}

/** What `createAction` needs besides the new action itself. */
export type NewActionContext = Omit<ActionAddContext, 'action'> & {
	/** Ids of the list the action joins; the new id differs from all of them. */
	usedActionIds?: Iterable<string>;
};

/**
 * A new action record of a built-in or plug-in type, with a fresh id, deep-copied defaults and
 * the definition's `onAdd` applied; undefined when no registry knows the type.
 */
export function createAction(type: string, context: NewActionContext): Action | undefined {
	const id = generateId('action', context.usedActionIds ?? []);
	let record: Action;
	let onAdd: ActionDefinition['onAdd'];
	if (isPluginActionType(type)) {
		const entry = pluginRegistry.getAction(type);
		if (!entry) return undefined;
		record = {
			type,
			name: entry.actionDef.name,
			id,
			pluginName: entry.plugin.name,
			actionName: entry.actionDef.name,
			pluginParams: parameterDefaults(entry.actionDef.parameterDefs)
		};
	} else {
		const definition = getActionDefinition(type);
		if (!definition) return undefined;
		record = { type, name: definition.name, id, ...parameterDefaults(definition.parameterDefs) };
		onAdd = definition.onAdd;
	}
	const action = structuredClone(record);
	const { usedActionIds: _used, ...addContext } = context;
	onAdd?.({ ...addContext, action });
	return action;
}
