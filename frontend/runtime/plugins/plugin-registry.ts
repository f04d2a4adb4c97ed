/**
 * The actions projects add through plug-in modules. The plug-in loader empties the registry and
 * registers each valid module of the open project; the action picker and form list what is here,
 * and the story runner plays plug-in actions through `getAction`.
 */
import { writable } from 'svelte/store';
import type { ActionContext, ParameterDefinition, ParameterVisibility } from '../actions/types';
import { pluginActionType, pluginSlug } from './plugin-slug';

/** One action of a plug-in. */
export interface PluginActionDefinition {
	name: string;
	description?: string;
	parameterDefs: Record<string, ParameterDefinition>;
	parameterVisibility?: ParameterVisibility;
	/** Plays the action with its `pluginParams`; it must call `context.endAction` when done. */
	execute(params: Record<string, unknown>, context: ActionContext): unknown;
}

/** The default export of a plug-in module. */
export interface PluginDefinition {
	name: string;
	version?: unknown;
	description?: string;
	actions: PluginActionDefinition[];
}

export interface PluginActionEntry {
	plugin: PluginDefinition;
	actionDef: PluginActionDefinition;
	actionType: string;
}

/** Grows on every register, unregister and clear, so views listing plug-ins refresh. */
export const pluginRegistryVersion = writable(0);

function bumpVersion(): void {
	pluginRegistryVersion.update((count) => count + 1);
}

export class PluginRegistry {
	/** Plug-in slug to definition, in registration order. */
	readonly plugins = new Map<string, PluginDefinition>();
	/** Action type to entry, in registration order. */
	readonly actions = new Map<string, PluginActionEntry>();

	register(definition: PluginDefinition): void {
		const slug = pluginSlug(definition.name);
		if (this.plugins.has(slug)) {
			console.warn(`Plugin "${definition.name}" is already registered. Unregistering first.`);
			this.unregister(definition.name);
		}
		this.plugins.set(slug, definition);
		const actions = Array.isArray(definition.actions) ? definition.actions : [];
		for (const actionDef of actions) {
			const actionType = pluginActionType(definition.name, actionDef?.name);
			this.actions.set(actionType, { plugin: definition, actionDef, actionType });
		}
		console.log(
			`Plugin "${definition.name}" v${definition.version} registered with ${actions.length} action(s).`
		);
		bumpVersion();
	}

	unregister(name: string): void {
		const slug = pluginSlug(name);
		const plugin = this.plugins.get(slug);
		if (!plugin) {
			console.warn(`Plugin "${name}" is not registered.`);
			return;
		}
		// By entry, not by the actions' names again: a registration cut short by a throwing name
		// can still be taken back.
		for (const [type, entry] of this.actions) {
			if (entry.plugin === plugin) this.actions.delete(type);
		}
		this.plugins.delete(slug);
		console.log(`Plugin "${name}" unregistered.`);
		bumpVersion();
	}

	getPlugin(name: string): PluginDefinition | undefined {
		return this.plugins.get(pluginSlug(name));
	}

	getAllPlugins(): PluginDefinition[] {
		return [...this.plugins.values()];
	}

	getAction(type: string): PluginActionEntry | undefined {
		return this.actions.get(type);
	}

	getAllActionTypes(): string[] {
		return [...this.actions.keys()];
	}

	getAllActions(): PluginActionEntry[] {
		return [...this.actions.values()];
	}

	isRegistered(name: string): boolean {
		return this.plugins.has(pluginSlug(name));
	}

	clear(): void {
		this.plugins.clear();
		this.actions.clear();
		bumpVersion();
	}
}

/** The page's one plug-in registry. */
export const pluginRegistry = new PluginRegistry();
