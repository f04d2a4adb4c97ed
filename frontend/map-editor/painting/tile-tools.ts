/**
 * The tile tools: "tileDraw" (tileset stamps or autotile terrain, as point, rectangle or ellipse)
 * and "tileErase". A point stroke changes the map live while the pointer moves; a rectangle or
 * ellipse is shown over the map while it is dragged and painted when the stroke ends. Each stroke
 * becomes one undo step, written to the story once, when it ends; a stroke that changed nothing is
 * no step. A stroke ends
 * at the release, on Escape (the tool is switched off), when the pointer leaves the canvas and
 * when its scene stops (sleeps or shuts down), so the map never keeps a change that undo cannot
 * reach and never holds its writes back.
 */
import type Phaser from 'phaser';
import { get } from 'svelte/store';
import { toastStore } from '$shell/toasts/toast-store.svelte';
import type { TerrainCell } from '$model';
import type { CommandManager, MapEditorCommand } from '../command-manager.svelte';
import { beginCommitBatch, commitSceneMap, endCommitBatch } from '../commit-scene-map';
import { mapEditorState, type DrawMode } from '../map-editor-state.svelte';
import type { MapSceneLike } from '../scene-types';
import { isNewPointerTile, pointerToTile } from '../snapping';
import type { MapEditorTool } from '../tool-table';
import { cellLine, getGridCell, setGridCell } from './grid-functions';
import { CellStroke } from './cell-stroke';
import { shapeCells, stampShape, terrainShape, type PaintShape } from './paint-shape';
import { ShapePreview } from './shape-preview';
import { StampPreview } from './stamp-preview';
import {
	activeTerrainLayer,
	findTerrainLayer,
	redrawTerrainCells,
	tileSizeMismatch,
	type TilePoint
} from './terrain-paint';

type Pointer = Phaser.Input.Pointer;
type Cells = (TerrainCell | null)[][];

function setCursor(scene: MapSceneLike, cursor: string): void {
	scene.input?.setDefaultCursor(cursor);
}

/** Refuses paint cut at another tile size than the map's, with one line to the user. */
function paintFits(scene: MapSceneLike, values: Iterable<TerrainCell | null>): boolean {
	const problem = tileSizeMismatch(scene.story, scene.map?.tileSize, values);
	if (!problem) return true;
	console.warn('[map-editor]', problem);
	toastStore.add({ message: problem });
	return false;
}

/**
 * An open stroke: the map writes it asks for wait (in its scene's commit batch) until it ends, and
 * it is recorded once, or not at all when it changed nothing. A point stroke keeps each cell it
 * touched once (`CellStroke`), however many pointer events it had.
 */
class OpenStroke {
	readonly cells: CellStroke;
	private ended = false;

	constructor(
		readonly scene: MapSceneLike,
		readonly commandManager: CommandManager,
		readonly layerId: string
	) {
		this.cells = new CellStroke(scene, layerId);
		beginCommitBatch(scene);
	}

	/**
	 * Records the stroke (`command`, by default the cells it changed) without running it again,
	 * then writes the map once.
	 */
	finish(command: MapEditorCommand | null = this.cells.toCommand()): void {
		if (this.ended) return;
		this.ended = true;
		try {
			if (command) this.commandManager.commit(command);
		} finally {
			endCommitBatch(this.scene);
		}
	}
}

/**
 * Paints cells into the stroke's layer: each is remembered by the stroke the first time it is
 * touched, written, and all of them are redrawn in place together; the map write waits for the
 * stroke's end. Null values erase, except in a shape, where a null cell is left as it is.
 */
function paintCells(
	open: OpenStroke,
	cells: Iterable<{ x: number; y: number; value: TerrainCell | null }>,
	nullErases: boolean
): void {
	const layer = findTerrainLayer(open.scene, open.layerId);
	if (!layer) return;
	const painted: TilePoint[] = [];
	for (const { x, y, value } of cells) {
		if (value === null && !nullErases) continue;
		open.cells.touch(x, y);
		layer.terrainGrid = setGridCell(x, y, layer.terrainGrid, value);
		painted.push({ x, y });
	}
	redrawTerrainCells(open.scene, layer, painted);
	commitSceneMap(open.scene);
}

/** What a layer of the stroke holds now, for a shape's preview. */
function gridReader(scene: MapSceneLike, layerId: string) {
	const grid = findTerrainLayer(scene, layerId)?.terrainGrid;
	return (x: number, y: number) => getGridCell(x, y, grid);
}

const sameTile = (a: TilePoint | null, b: TilePoint) => !!a && a.x === b.x && a.y === b.y;

/**
 * Autotile terrain in point, rectangle or ellipse mode. A point stroke paints every cell on the
 * line from one pointer sample to the next, so no speed leaves a gap; a shape is shown over the
 * map while it is dragged (`ShapePreview`) and painted when the stroke ends.
 */
export class TerrainPainter implements MapEditorTool {
	readonly preview: ShapePreview;
	private open: OpenStroke | null = null;
	private drawMode: DrawMode = 'point';
	/** The tile the stroke last reached. */
	private lastTile: TilePoint | null = null;
	/** A shape's start tile and the shape now shown. */
	private startTile: TilePoint | null = null;
	private shape: PaintShape | null = null;

	constructor(
		readonly scene: MapSceneLike,
		readonly commandManager: CommandManager,
		readonly erasing = false
	) {
		this.preview = new ShapePreview(scene);
	}

	activate(): void {
		setCursor(this.scene, 'crosshair');
		if (!this.erasing && !mapEditorState.selectedTerrain)
			mapEditorState.selectedTerrain = this.scene.story?.terrains?.[0]?.id ?? null;
	}

	deactivate(): void {
		this.end();
		setCursor(this.scene, 'default');
	}

	private value(): TerrainCell | null {
		return this.erasing ? null : mapEditorState.selectedTerrain || null;
	}

	onPointerDown(pointer: Pointer): void {
		this.end();
		const value = this.value();
		if (!this.erasing && (!value || !paintFits(this.scene, [value]))) return;
		this.drawMode = this.erasing ? 'point' : mapEditorState.drawMode;
		this.open = new OpenStroke(this.scene, this.commandManager, get(activeTerrainLayer));
		this.lastTile = null;
		this.startTile = pointerToTile(pointer, this.scene);
		this.shape = null;
		this.draw(pointer);
	}

	onPointerMove(pointer: Pointer): void {
		if (pointer.isDown && this.open) this.draw(pointer);
	}

	onPointerUp(): void {
		this.end();
	}

	onGameOut(): void {
		this.end();
	}

	private draw(pointer: Pointer): void {
		const open = this.open;
		if (!open) return;
		const value = this.value();
		if (!this.erasing && !value) return;
		const tile = pointerToTile(pointer, this.scene);
		if (sameTile(this.lastTile, tile)) return;
		const from = this.lastTile;
		this.lastTile = tile;
		if (!open.cells.layerExists) return;
		if (this.drawMode === 'point') {
			const line = from ? cellLine(from, tile).slice(1) : [tile];
			paintCells(
				open,
				line.map(({ x, y }) => ({ x, y, value })),
				true
			);
			return;
		}
		if (!this.startTile || !value) return;
		this.shape = terrainShape(this.startTile, tile, this.drawMode, value);
		this.preview.show(this.shape, gridReader(this.scene, open.layerId));
	}

	/** Ends the open stroke as one undo step (a shape is painted now). */
	end(): void {
		const open = this.open;
		if (!open) return;
		this.open = null;
		const shape = this.shape;
		this.shape = null;
		this.startTile = null;
		this.lastTile = null;
		this.preview.hide();
		try {
			if (shape && open.cells.layerExists)
				paintCells(
					open,
					mapShape(shape, (x, y) => shape.valueAt(x, y)),
					false
				);
		} finally {
			open.finish();
		}
	}
}

/** The cells of a shape with the value each gets. */
function* mapShape(shape: PaintShape, value: (x: number, y: number) => TerrainCell | null) {
	for (const { x, y } of shapeCells(shape)) yield { x, y, value: value(x, y) };
}

/**
 * Tileset stamps: stamped along the pointer (at every anchor on the line between two samples), or
 * tiled over a rectangle or ellipse shown while it is dragged and painted when the stroke ends.
 */
export class StampPainter implements MapEditorTool {
	readonly preview: StampPreview;
	readonly shapePreview: ShapePreview;
	private open: OpenStroke | null = null;
	/** The stroke paints an area (rectangle or ellipse), not along the pointer. */
	private area = false;
	/** Point mode: the top-left tile of the last stamp. Area mode: the start tile and the shape. */
	private lastTopLeft: TilePoint | null = null;
	private startTile: TilePoint | null = null;
	private prevAreaTile: TilePoint | null = null;
	private shape: PaintShape | null = null;

	constructor(
		readonly scene: MapSceneLike,
		readonly commandManager: CommandManager
	) {
		this.preview = new StampPreview(scene);
		this.shapePreview = new ShapePreview(scene);
	}

	private get stamp(): Cells {
		return mapEditorState.selectedStampTiles ?? [];
	}

	private stampEmpty(): boolean {
		return !this.stamp.length || !this.stamp[0]?.length;
	}

	activate(): void {
		setCursor(this.scene, 'crosshair');
	}

	deactivate(): void {
		this.end();
		setCursor(this.scene, 'default');
		this.preview.hide();
	}

	/** Top-left tile of the stamp hovering a tile. */
	anchor(tile: TilePoint): TilePoint {
		const width = this.stamp[0]?.length ?? 0;
		const height = this.stamp.length;
		return { x: tile.x - Math.ceil(width / 2) + 1, y: tile.y - Math.ceil(height / 2) + 1 };
	}

	onPointerDown(pointer: Pointer): void {
		if (this.stampEmpty()) return;
		this.end();
		if (!paintFits(this.scene, this.stamp.flat())) return;
		this.open = new OpenStroke(this.scene, this.commandManager, get(activeTerrainLayer));
		this.area = mapEditorState.drawMode !== 'point';
		this.lastTopLeft = null;
		this.shape = null;
		this.prevAreaTile = null;
		const tile = pointerToTile(pointer, this.scene);
		if (!this.area) {
			this.stampTo(this.anchor(tile));
			return;
		}
		this.startTile = tile;
		this.preview.hide();
		this.areaUpdate(tile);
	}

	onPointerMove(pointer: Pointer): void {
		if (this.stampEmpty()) return;
		const tile = pointerToTile(pointer, this.scene);
		if (pointer.isDown && this.open && this.area) {
			this.areaUpdate(tile);
			return;
		}
		const topLeft = this.anchor(tile);
		if (!isNewPointerTile(topLeft)) return;
		this.preview.show(topLeft.x, topLeft.y, this.stamp);
		if (pointer.isDown && this.open) this.stampTo(topLeft);
	}

	onPointerUp(): void {
		this.end();
		this.preview.hide();
	}

	onGameOut(): void {
		this.end();
		this.preview.hide();
	}

	/** Stamps at every anchor on the line from the last stamp's to `topLeft`. */
	private stampTo(topLeft: TilePoint): void {
		const open = this.open;
		if (!open || sameTile(this.lastTopLeft, topLeft)) return;
		const from = this.lastTopLeft;
		this.lastTopLeft = topLeft;
		this.preview.show(topLeft.x, topLeft.y, this.stamp);
		if (!open.cells.layerExists) return;
		const rows = this.stamp.map((row) => [...row]);
		const anchors = from ? cellLine(from, topLeft).slice(1) : [topLeft];
		const cells = anchors.flatMap((at) =>
			rows.flatMap((row, r) => row.map((value, c) => ({ x: at.x + c, y: at.y + r, value: value ?? null })))
		);
		paintCells(open, cells, true);
	}

	/** Shows the area between the start tile and `tile`, tiled with the stamp from its top-left corner. */
	private areaUpdate(tile: TilePoint): void {
		const open = this.open;
		if (!open || !this.startTile || sameTile(this.prevAreaTile, tile)) return;
		this.prevAreaTile = { ...tile };
		if (!open.cells.layerExists) return;
		const mode = mapEditorState.drawMode === 'ellipse' ? 'ellipse' : 'rectangle';
		this.shape = stampShape(
			this.startTile,
			tile,
			mode,
			this.stamp.map((row) => [...row])
		);
		this.shapePreview.show(this.shape, gridReader(this.scene, open.layerId));
	}

	/** Ends an open point stroke, or paints the area, as one undo step. */
	end(): void {
		const open = this.open;
		if (!open) return;
		this.open = null;
		const shape = this.shape;
		this.shape = null;
		this.startTile = null;
		this.prevAreaTile = null;
		this.lastTopLeft = null;
		this.area = false;
		this.shapePreview.hide();
		try {
			if (shape && open.cells.layerExists)
				paintCells(
					open,
					mapShape(shape, (x, y) => shape.valueAt(x, y)),
					false
				);
		} finally {
			open.finish();
		}
	}
}

/** "tileDraw": the stamp painter for tileset tiles, the terrain painter for autotiles. */
export class TileDrawTool implements MapEditorTool {
	readonly terrainPainter: TerrainPainter;
	readonly stampPainter: StampPainter;
	private activePainter: MapEditorTool | null = null;

	constructor(scene: MapSceneLike, commandManager: CommandManager) {
		this.terrainPainter = new TerrainPainter(scene, commandManager);
		this.stampPainter = new StampPainter(scene, commandManager);
	}

	get currentPainter(): TerrainPainter | StampPainter {
		return mapEditorState.tileSource === 'tileset' ? this.stampPainter : this.terrainPainter;
	}

	activate(): void {
		this.currentPainter.activate();
	}

	deactivate(): void {
		this.terrainPainter.deactivate();
		this.stampPainter.deactivate();
		this.activePainter = null;
	}

	onPointerDown(pointer: Pointer): void {
		this.activePainter = this.currentPainter;
		this.activePainter.onPointerDown?.(pointer);
	}

	onPointerMove(pointer: Pointer): void {
		const painter = pointer.isDown && this.activePainter ? this.activePainter : this.currentPainter;
		painter.onPointerMove?.(pointer);
	}

	onPointerUp(pointer: Pointer): void {
		(this.activePainter ?? this.currentPainter).onPointerUp?.(pointer);
		this.activePainter = null;
	}

	onGameOut(pointer: Pointer): void {
		this.terrainPainter.onGameOut();
		this.stampPainter.onGameOut();
		void pointer;
	}
}

/** "tileErase": empties cells of the active layer along the pointer, one stroke per drag. */
export class TileEraseTool extends TerrainPainter {
	constructor(scene: MapSceneLike, commandManager: CommandManager) {
		super(scene, commandManager, true);
	}
}
