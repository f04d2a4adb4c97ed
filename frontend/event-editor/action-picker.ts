/**
 * The action picker's model: its category filter and search text (shared by every picker while the
 * page lives), what it lists for them, and how a chosen card becomes a new action in a list.
 */
import { get, writable } from 'svelte/store';
import { matchesAnyField } from '$assets/match-fields';
import { activeMap, generateId, mapActions, type ActionEntry } from '$model';
import {
	createAction,
	getActionDefinition,
	getActionDefinitionsByCategory,
	parameterDefaults
} from '$runtime/actions/registry';
import { actionCategories, newConditional, type ActionDefinition } from '$runtime/actions/types';
import {
	pluginRegistry,
	type PluginActionEntry,
	type PluginDefinition
} from '$runtime/plugins/plugin-registry';
import { isPluginActionType } from '$runtime/plugins/plugin-slug';
import { toastStore } from '$shell/toasts/toast-store.svelte';
import { actionAddContext, collectAllMapIds, fitsNestingLimit, nestingLimitText } from './action-lists';

/** The "Plugins" chip's filter value. */
export const pluginsFilter = 'Plugins';

/** The chosen chip: null for "All", a category, or "Plugins". */
export const actionCategory = writable<string | null>(null);
export const searchQuery = writable('');

/** Clicking a chip chooses it; clicking the chosen chip again goes back to "All". */
export function toggleActionCategory(chip: string | null): void {
	actionCategory.update((current) => (chip === null || current === chip ? null : chip));
}

export function matchesActionSearch(query: string, name: string, description: string | undefined): boolean {
	return matchesAnyField(query, [name, description]);
}

export interface PickerSections {
	categories: { category: string; definitions: ActionDefinition[] }[];
	/** Whether the plug-in part is listed at all (filter "All" or "Plugins"). */
	showPlugins: boolean;
	/** No plug-in is registered: the "No plugins installed" notice. */
	noPlugins: boolean;
	plugins: { plugin: PluginDefinition; actions: PluginActionEntry[] }[];
	/** Nothing allowed matches: "No actions found.". */
	nothingFound: boolean;
}

/** What the picker lists for a filter and a search text. */
export function pickerSections(filter: string | null, query: string): PickerSections {
	const categories = actionCategories
		.filter((category) => filter === null || filter === category)
		.map((category) => ({
			category,
			definitions: getActionDefinitionsByCategory(category).filter((definition) =>
				matchesActionSearch(query, definition.name, definition.description)
			)
		}))
		.filter((section) => section.definitions.length > 0);
	const showPlugins = filter === null || filter === pluginsFilter;
	const allPlugins = pluginRegistry.getAllPlugins();
	const entries = pluginRegistry.getAllActions();
	const plugins = showPlugins
		? allPlugins
				.map((plugin) => ({
					plugin,
					actions: entries.filter(
						(entry) =>
							entry.plugin === plugin &&
							matchesActionSearch(query, String(entry.actionDef?.name ?? ''), entry.actionDef?.description)
					)
				}))
				.filter((section) => section.actions.length > 0)
		: [];
	return {
		categories,
		showPlugins,
		noPlugins: showPlugins && allPlugins.length === 0,
		plugins,
		nothingFound: categories.length === 0 && plugins.length === 0
	};
}

/** The defaults of a parameter table: a deep copy of each `defaultValue`; parameters without one get no key. */
export const defaultsFromParameterDefs = parameterDefaults;

/** Where a new action goes: a list of the active map, and optionally next to one of its actions. */
export interface PickTarget {
	storyEventId: string;
	conditionalId: string;
	insertRelativeTo?: { id: string; position: 'before' | 'after' };
}

/**
 * Makes an action of the type (a built-in, or a plug-in action type) and puts it into the target
 * list of the active map. Its id is drawn against every id of the map. Gives the new action, or
 * undefined when the type is unknown or no map is active.
 */
export function addPickedAction(type: string, target: PickTarget): ActionEntry | undefined {
	const known = isPluginActionType(type) ? !!pluginRegistry.getAction(type) : !!getActionDefinition(type);
	if (!known) {
		console.error(`No defaults found for action type ${type}`);
		return undefined;
	}
	const mapId = get(activeMap);
	if (!mapId) return undefined;
	const pool = collectAllMapIds();
	const action = createAction(type, { ...actionAddContext(pool), usedActionIds: pool });
	if (!action) return undefined;
	const { storyEventId, conditionalId, insertRelativeTo } = target;
	if (insertRelativeTo)
		mapActions.insertAction(
			action,
			insertRelativeTo.id,
			insertRelativeTo.position,
			storyEventId,
			conditionalId
		);
	else mapActions.addAction(action, storyEventId, conditionalId);
	return action;
}

/** Appends a new conditional to the list; nothing without an active map. */
export function addConditional(storyEventId: string, conditionalId: string): ActionEntry | undefined {
	if (!get(activeMap)) return undefined;
	const conditional = newConditional();
	if (!fitsNestingLimit(storyEventId, conditionalId, [conditional])) {
		toastStore.add({ message: nestingLimitText });
		return undefined;
	}
	conditional.id = generateId('conditional', collectAllMapIds());
	mapActions.addAction(conditional, storyEventId, conditionalId);
	return conditional;
}
