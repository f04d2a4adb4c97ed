import { get, type Readable } from 'svelte/store';
import type { PluginDefinition } from '$runtime/plugins';

/**
 * What the selection becomes when the list of plug-ins changes: the listed plug-in of the selected
 * one's name, else the first, else null. Undefined when the selection is already that plug-in. A
 * reload lists fresh definitions, so one of the same name still replaces the old object.
 */
export function keptSelection(
	plugins: readonly PluginDefinition[],
	selected: Readable<PluginDefinition | null>
): PluginDefinition | null | undefined {
	const current = get(selected);
	const next = (current && plugins.find((plugin) => plugin.name === current.name)) || plugins[0] || null;
	return next === current ? undefined : next;
}
