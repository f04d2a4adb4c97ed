/**
 * What the side panel remembers while it is mounted: the last tool of each tab, and per map the
 * last route of the Events tab and the scroll position of its events list. Nothing is persisted.
 */
import type { MapEditorTab } from '../map-editor-state.svelte';

const tileTools = new Set(['tileDraw', 'tileErase']);
const mapObjectTools = new Set(['placeMapObject', 'eraseMapObject', 'moveMapObject']);
const eventsTabTools = new Set(['panCamera']);

export function isTileTool(tool: string): boolean {
	return tileTools.has(tool);
}

export function isMapObjectTool(tool: string): boolean {
	return mapObjectTools.has(tool);
}

export function isEventsTabTool(tool: string): boolean {
	return eventsTabTools.has(tool);
}

/** Whether the panel shows its content box: a palette in the Map tab, the events of an active map. */
export function showsSidePanelContent(tab: MapEditorTab, tool: string, hasActiveMap: boolean): boolean {
	if (tab === 'events') return hasActiveMap;
	return isTileTool(tool) || isMapObjectTool(tool);
}

export class SidePanelMemory {
	lastMapTool = 'tileDraw';
	lastEventsTool = 'panCamera';
	/** Map id to the last Events-tab route (path and query). */
	readonly eventsRoutes = new Map<string, string>();
	/** Map id to the events list's scroll offset. */
	readonly eventsScroll = new Map<string, number>();
	/** The map whose scroll offset was last put back, or null. */
	restoredMapId: string | null = null;

	/** Follows a tool change in the tab that is open. */
	noteTool(tab: MapEditorTab, tool: string): void {
		if (tab === 'map') this.lastMapTool = tool;
		else if (isEventsTabTool(tool)) this.lastEventsTool = tool;
	}

	/** The tool a switch to the tab selects. */
	toolFor(tab: MapEditorTab): string {
		if (tab === 'map') return this.lastMapTool;
		return isEventsTabTool(this.lastEventsTool) ? this.lastEventsTool : 'panCamera';
	}
}

/** "?" and the query without its "bc" parameter, or "" when nothing remains. */
export function queryWithoutBreadcrumb(search: string): string {
	const params = new URLSearchParams(search);
	params.delete('bc');
	const text = params.toString();
	return text ? `?${text}` : '';
}
