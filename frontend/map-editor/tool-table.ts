/**
 * The map editor's ten tools: their ids in build order, the palette (`editorMode`) each one
 * belongs to, and the interface every tool object offers.
 */
import type Phaser from 'phaser';

/** A tileset cell: "tileset__<tilesetId>__<column + row * 100000>". */
export type TilesetTileId = string;

export type MapEditorMode = 'tile' | 'mapObject' | null;

/** Tool ids in the order `createMapTools` builds them, with the palette each one shows. */
export const toolEditorModes = {
	tileDraw: 'tile',
	tileErase: 'tile',
	placeMapObject: 'mapObject',
	eraseMapObject: 'mapObject',
	moveMapObject: 'mapObject',
	drawCollision: null,
	eraseCollision: null,
	moveCollision: null,
	panCamera: null,
	pickArea: null
} as const satisfies Record<string, MapEditorMode>;

export type MapToolId = keyof typeof toolEditorModes;

export const mapToolIds = Object.keys(toolEditorModes) as MapToolId[];

/** The start tool, and where Escape returns to. */
export const defaultMapTool: MapToolId = 'panCamera';

export function isMapToolId(id: unknown): id is MapToolId {
	return typeof id === 'string' && Object.hasOwn(toolEditorModes, id);
}

/** The palette of a tool; null for an id not in the table. */
export function getToolEditorMode(toolId: string): MapEditorMode {
	return isMapToolId(toolId) ? toolEditorModes[toolId] : null;
}

/** What the pan recogniser hands a tool: screen deltas and its pointer. */
export interface PanGesture {
	dx: number;
	dy: number;
	pointer?: Phaser.Input.Pointer;
}

/** Every operation is optional and called only when present. */
export interface MapEditorTool {
	activate?(): void;
	deactivate?(): void;
	onPointerDown?(pointer: Phaser.Input.Pointer): void;
	onPointerMove?(pointer: Phaser.Input.Pointer): void;
	onPointerUp?(pointer: Phaser.Input.Pointer): void;
	onGameOut?(pointer: Phaser.Input.Pointer): void;
	onPan?(pan: PanGesture): void;
}
