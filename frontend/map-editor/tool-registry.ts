/**
 * Where the drawing, erasing, map-object and collision tools plug in. `createMapTools` builds the
 * ten tools of a scene from here; a tool id without a factory gets a tool with no handlers (it
 * receives nothing), until the tool's own module registers itself.
 */
import type { MapSceneLike } from './scene-types';
import type { CommandManager } from './command-manager.svelte';
import { mapToolIds, type MapEditorTool, type MapToolId } from './tool-table';

export type MapToolFactory = (scene: MapSceneLike, commandManager: CommandManager) => MapEditorTool;

const factories = new Map<MapToolId, MapToolFactory>();

/** Registers the maker of a tool; the result puts back the one before. */
export function registerMapTool(id: MapToolId, factory: MapToolFactory): () => void {
	const before = factories.get(id);
	factories.set(id, factory);
	return () => {
		if (factories.get(id) !== factory) return;
		if (before) factories.set(id, before);
		else factories.delete(id);
	};
}

/** The ten tools of a scene, in table order. */
export function createMapTools(
	scene: MapSceneLike,
	commandManager: CommandManager
): Record<MapToolId, MapEditorTool> {
	const tools = {} as Record<MapToolId, MapEditorTool>;
	for (const id of mapToolIds) tools[id] = factories.get(id)?.(scene, commandManager) ?? {};
	return tools;
}
