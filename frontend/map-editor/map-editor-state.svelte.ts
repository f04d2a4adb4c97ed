/**
 * The map editor's one state object, shared by the panels and the scene objects. It is a deep
 * reactive object read and written directly (not a subscribe/set store) and lives as long as the
 * page; nothing of it is persisted.
 */
import { currentPath, getAppMode } from '$runtime/app-mode';
import type { TilesetTileId } from './tool-table';
import { defaultMapTool, getToolEditorMode, type MapEditorMode, type MapToolId } from './tool-table';

export type DrawMode = 'point' | 'rectangle' | 'ellipse';
export type MapEditorTab = 'map' | 'events';
export type TileSource = 'tileset' | 'autotile';

export interface MapEditorState {
	editorMode: MapEditorMode;
	drawMode: DrawMode;
	/** Id of the selected tool; the game container makes it every scene's active tool. */
	mapTool: MapToolId | string;
	mapEditorTab: MapEditorTab;
	tileSource: TileSource;
	/** The autotile painted when `tileSource` is "autotile". */
	selectedTerrain: string | null;
	/** The map-object definition the place tool places. */
	selectedMapObject: string;
	/** The stamp: rows top to bottom, each left to right. */
	selectedStampTiles: TilesetTileId[][];
	/** Show collisions while no collision tool is active. */
	showCollisions: boolean;
}

export function initialMapEditorState(): MapEditorState {
	return {
		editorMode: null,
		drawMode: 'point',
		mapTool: defaultMapTool,
		mapEditorTab: 'map',
		tileSource: 'tileset',
		selectedTerrain: null,
		selectedMapObject: '',
		selectedStampTiles: [],
		showCollisions: true
	};
}

export const mapEditorState: MapEditorState = $state(initialMapEditorState());

/** Puts every field back to its start value (tests). */
export function resetMapEditorState(): void {
	Object.assign(mapEditorState, initialMapEditorState());
}

const collisionTools = new Set(['drawCollision', 'eraseCollision', 'moveCollision']);

/** A collision tool is in use on the map tab. */
export function isCollisionToolActive(state: MapEditorState = mapEditorState): boolean {
	return state.mapEditorTab === 'map' && collisionTools.has(state.mapTool);
}

/** Collision rectangles and boxes are drawn: in the editor, when shown or while a collision tool is in use. */
export function areCollisionsVisible(
	state: MapEditorState = mapEditorState,
	path: string = currentPath()
): boolean {
	return getAppMode(path) === 'editor' && (state.showCollisions || isCollisionToolActive(state));
}

export interface SelectMapToolOptions {
	/** Any value but undefined (null included) becomes the editor mode instead of the tool's own. */
	preferredEditorMode?: MapEditorMode;
}

/** Selects a tool and the palette that goes with it; fields are written only where they change. */
export function selectMapTool(toolId: string, options: SelectMapToolOptions = {}): void {
	const editorMode =
		options.preferredEditorMode !== undefined ? options.preferredEditorMode : getToolEditorMode(toolId);
	if (mapEditorState.mapTool !== toolId) mapEditorState.mapTool = toolId;
	if (mapEditorState.editorMode !== editorMode) mapEditorState.editorMode = editorMode;
}
