/**
 * The tile tools: "tileDraw" (tileset stamps or autotile terrain, as point, rectangle or ellipse)
 * and "tileErase". The map changes live while the pointer moves; each stroke becomes one undo step,
 * written to the story once, when it ends; a stroke that changed nothing is no step. A stroke ends
 * at the release, on Escape (the tool is switched off), when the pointer leaves the canvas and
 * when its scene stops (sleeps or shuts down), so the map never keeps a change that undo cannot
 * reach and never holds its writes back.
 */
import type Phaser from 'phaser';
import { get } from 'svelte/store';
import { toastStore } from '$shell/toasts/toast-store.svelte';
import type { TerrainCell } from '$model';
import { rebuildTerrainLayer } from '$runtime/terrain/terrain-layers';
import type { CommandManager, MapEditorCommand } from '../command-manager.svelte';
import { beginCommitBatch, commitSceneMap, endCommitBatch } from '../commit-scene-map';
import { mapEditorState, type DrawMode } from '../map-editor-state.svelte';
import type { MapSceneLike } from '../scene-types';
import { isNewPointerTile, pointerToTile } from '../snapping';
import type { MapEditorTool } from '../tool-table';
import { copyGrid, ellipseMask, setGridCell } from './grid-functions';
import { CellStroke } from './cell-stroke';
import { AreaStampCommand, LayerChangeCommand } from './paint-commands';
import { StampPreview } from './stamp-preview';
import {
	activeTerrainLayer,
	applyStampTiles,
	applyTerrainPaint,
	findTerrainLayer,
	tileSizeMismatch,
	type StartDrawData,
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

/** Autotile terrain in point, rectangle or ellipse mode. */
export class TerrainPainter implements MapEditorTool {
	private open: OpenStroke | null = null;
	private drawMode: DrawMode = 'point';
	private startDrawData: StartDrawData | null = null;

	constructor(
		readonly scene: MapSceneLike,
		readonly commandManager: CommandManager,
		readonly erasing = false
	) {}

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
		if (!this.erasing && (!this.value() || !paintFits(this.scene, [this.value()]))) return;
		const layerId = get(activeTerrainLayer);
		this.drawMode = this.erasing ? 'point' : mapEditorState.drawMode;
		this.startDrawData = null;
		if (this.drawMode !== 'point') {
			const layer = findTerrainLayer(this.scene, layerId);
			this.startDrawData = layer?.terrainGrid
				? { startTerrainGrid: copyGrid(layer.terrainGrid), startTile: pointerToTile(pointer, this.scene) }
				: null;
		}
		this.open = new OpenStroke(this.scene, this.commandManager, layerId);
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
		if (!open.cells.layerExists) return;
		// A point stroke keeps each cell it touches once; a shape is repainted over the one copy of
		// the grid taken at pointer-down, and recorded by its difference when it ends.
		if (this.drawMode === 'point') open.cells.touch(tile.x, tile.y);
		applyTerrainPaint(this.scene, open.layerId, tile, value, this.drawMode, this.startDrawData);
		commitSceneMap(this.scene);
	}

	/** Ends the open stroke as one undo step. */
	end(): void {
		const open = this.open;
		if (!open) return;
		this.open = null;
		const start = this.startDrawData?.startTerrainGrid;
		this.startDrawData = null;
		if (this.drawMode === 'point') {
			open.finish();
			return;
		}
		// A shape stroke is recorded as the cells it changed, not as its many whole-shape repaints.
		const layer = findTerrainLayer(this.scene, open.layerId);
		const change =
			start && layer
				? LayerChangeCommand.between(this.scene, open.layerId, start, layer.terrainGrid ?? {})
				: null;
		open.finish(change && !change.empty ? change : null);
	}
}

/** Tileset stamps: stamped along the pointer, or tiled over a rectangle or ellipse. */
export class StampPainter implements MapEditorTool {
	readonly preview: StampPreview;
	private open: OpenStroke | null = null;
	private areaLayerId = '';
	startTile: TilePoint | null = null;
	startTerrainGrid: ReturnType<typeof copyGrid> | null = null;
	lastAreaStamp: Cells | null = null;
	lastAreaStartTile: TilePoint | null = null;
	prevAreaTile: TilePoint | null = null;
	private areaOpen = false;

	constructor(
		readonly scene: MapSceneLike,
		readonly commandManager: CommandManager
	) {
		this.preview = new StampPreview(scene);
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
		const layerId = get(activeTerrainLayer);
		if (mapEditorState.drawMode === 'point') {
			this.open = new OpenStroke(this.scene, this.commandManager, layerId);
			this.stampAt(pointer);
			return;
		}
		this.areaLayerId = layerId;
		this.startTile = pointerToTile(pointer, this.scene);
		const grid = findTerrainLayer(this.scene, layerId)?.terrainGrid;
		this.startTerrainGrid = grid ? copyGrid(grid) : null;
		this.lastAreaStamp = null;
		this.lastAreaStartTile = null;
		this.prevAreaTile = null;
		this.preview.hide();
		beginCommitBatch(this.scene);
		this.areaOpen = true;
		this.areaUpdate(this.startTile);
	}

	onPointerMove(pointer: Pointer): void {
		if (this.stampEmpty()) return;
		if (pointer.isDown && this.areaOpen) {
			if (this.startTile && this.startTerrainGrid) this.areaUpdate(pointerToTile(pointer, this.scene));
			return;
		}
		const topLeft = this.anchor(pointerToTile(pointer, this.scene));
		if (!isNewPointerTile(topLeft)) return;
		this.preview.show(topLeft.x, topLeft.y, this.stamp);
		if (pointer.isDown && this.open) this.stampAt(pointer);
	}

	onPointerUp(): void {
		this.end();
		this.preview.hide();
	}

	onGameOut(): void {
		this.end();
		this.preview.hide();
	}

	private stampAt(pointer: Pointer): void {
		const open = this.open;
		if (!open) return;
		const topLeft = this.anchor(pointerToTile(pointer, this.scene));
		this.preview.show(topLeft.x, topLeft.y, this.stamp);
		if (!open.cells.layerExists) return;
		const rows = this.stamp.map((row) => [...row]);
		rows.forEach((row, r) => row.forEach((_, c) => open.cells.touch(topLeft.x + c, topLeft.y + r)));
		applyStampTiles(this.scene, open.layerId, topLeft, rows);
		commitSceneMap(this.scene);
	}

	/** The area between the start tile and `tile`, tiled with the stamp from its top-left corner. */
	areaCells(tile: TilePoint): { left: number; top: number; cells: Cells } | null {
		if (!this.startTile) return null;
		const left = Math.min(this.startTile.x, tile.x);
		const top = Math.min(this.startTile.y, tile.y);
		const width = Math.abs(tile.x - this.startTile.x) + 1;
		const height = Math.abs(tile.y - this.startTile.y) + 1;
		const stamp = this.stamp;
		const mask = mapEditorState.drawMode === 'ellipse' ? ellipseMask(width, height) : null;
		const cells: Cells = [];
		for (let a = 0; a < height; a++) {
			const row: (TerrainCell | null)[] = [];
			const stampRow = stamp[a % stamp.length];
			for (let c = 0; c < width; c++)
				row.push(mask && !mask[a][c] ? null : (stampRow[c % stampRow.length] ?? null));
			cells.push(row);
		}
		return { left, top, cells };
	}

	private areaUpdate(tile: TilePoint): void {
		if (!this.startTile || !this.startTerrainGrid) return;
		if (this.prevAreaTile && this.prevAreaTile.x === tile.x && this.prevAreaTile.y === tile.y) return;
		this.prevAreaTile = { ...tile };
		const layer = findTerrainLayer(this.scene, this.areaLayerId);
		if (!layer) return;
		const area = this.areaCells(tile);
		if (!area) return;
		const grid = copyGrid(this.startTerrainGrid);
		area.cells.forEach((row, a) =>
			row.forEach((value, c) => {
				if (value !== null) setGridCell(area.left + c, area.top + a, grid, value);
			})
		);
		layer.terrainGrid = grid;
		if ((this.scene as { sys?: unknown }).sys) rebuildTerrainLayer(this.scene as never, layer);
		commitSceneMap(this.scene);
		this.lastAreaStamp = area.cells;
		this.lastAreaStartTile = { x: area.left, y: area.top };
	}

	/** Ends an open point stroke or area as one undo step. */
	end(): void {
		const open = this.open;
		this.open = null;
		open?.finish();
		if (!this.areaOpen) return;
		this.areaOpen = false;
		try {
			const area =
				this.startTerrainGrid && this.lastAreaStamp && this.lastAreaStartTile
					? new AreaStampCommand(
							this.scene,
							this.areaLayerId,
							this.lastAreaStartTile,
							this.lastAreaStamp,
							this.startTerrainGrid
						)
					: null;
			if (area && !area.empty) this.commandManager.commit(area);
		} finally {
			this.startTile = null;
			this.startTerrainGrid = null;
			this.lastAreaStamp = null;
			this.lastAreaStartTile = null;
			this.prevAreaTile = null;
			endCommitBatch(this.scene);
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
