/** The tool bar's buttons, group by group (the shape picker sits in the drawing group). */
import type { MapEditorState } from '../map-editor-state.svelte';

export interface ToolbarButton {
	icon: string;
	tooltip: string;
	tool: string;
	/** Tile tools set the draw mode to a single point first. */
	pointMode?: boolean;
	/** The shape picker comes after this button. */
	shapePickerAfter?: boolean;
}

export const toolbarGroups: ToolbarButton[][] = [
	[{ icon: 'pan_tool', tooltip: 'Pan', tool: 'panCamera' }],
	[
		{ icon: 'edit', tooltip: 'Draw tile', tool: 'tileDraw', pointMode: true, shapePickerAfter: true },
		{ icon: 'ink_eraser', tooltip: 'Erase tile', tool: 'tileErase', pointMode: true }
	],
	[
		{ icon: 'approval', tooltip: 'Place map object', tool: 'placeMapObject' },
		{ icon: 'open_with', tooltip: 'Move map object', tool: 'moveMapObject' },
		{ icon: 'cancel', tooltip: 'Erase map object', tool: 'eraseMapObject' }
	],
	[
		{ icon: 'select', tooltip: 'Draw collision', tool: 'drawCollision' },
		{ icon: 'open_with', tooltip: 'Move collision', tool: 'moveCollision' },
		{ icon: 'cancel', tooltip: 'Erase collision', tool: 'eraseCollision' }
	]
];

/** Draw tile is lit only for single-point drawing; the shape picker lights for shapes. */
export function isToolbarButtonActive(
	button: ToolbarButton,
	state: Pick<MapEditorState, 'mapTool' | 'drawMode'>
): boolean {
	if (state.mapTool !== button.tool) return false;
	return button.tool === 'tileDraw' ? state.drawMode === 'point' : true;
}
