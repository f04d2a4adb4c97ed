import { mapEditorState, selectMapTool } from './map-editor-state.svelte';
import { defaultMapTool, type MapEditorTool } from './tool-table';

/** Holds a scene's tools and the one that receives the pointer. */
export class ToolManager {
	tools: Record<string, MapEditorTool>;
	activeTool: MapEditorTool | null = null;
	activeToolId: string | null = null;

	/**
	 * Activates the tool the editor state names (the pan tool when none is named); the state wins
	 * over `initialTool`, which is used only when the state names no tool of this set.
	 */
	constructor(tools: Record<string, MapEditorTool>, initialTool: string = defaultMapTool) {
		this.tools = tools;
		const wanted = mapEditorState.mapTool || defaultMapTool;
		const id = Object.hasOwn(tools, wanted) ? wanted : Object.hasOwn(tools, initialTool) ? initialTool : null;
		if (id) {
			this.activeToolId = id;
			this.activeTool = tools[id];
			this.activeTool.activate?.();
		}
	}

	/** Switches to a tool, also to the active one (deactivate, then activate); unknown ids are ignored. */
	setActiveTool(toolId: string): void {
		if (!Object.hasOwn(this.tools, toolId)) return;
		this.activeTool?.deactivate?.();
		selectMapTool(toolId);
		this.activeToolId = toolId;
		this.activeTool = this.tools[toolId];
		this.activeTool.activate?.();
	}
}
