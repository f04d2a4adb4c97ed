/**
 * The undoable edits of the tile tools. Each writes the map to the story at the end of execute and
 * undo (once per stroke when run inside a stroke).
 */
import type { TerrainCell, TerrainGrid } from '$model';
import { rebuildTerrainLayer } from '$runtime/terrain/terrain-layers';
import type { MapEditorCommand } from '../command-manager.svelte';
import { commitSceneMap } from '../commit-scene-map';
import type { DrawMode } from '../map-editor-state.svelte';
import { getGridCell, gridKey } from './grid-functions';
import {
	applyStampTiles,
	applyTerrainPaint,
	findTerrainLayer,
	type PaintScene,
	type StartDrawData,
	type TilePoint
} from './terrain-paint';

type Cells = (TerrainCell | null)[][];

function hasColumn(scene: PaintScene, layerId: string, x: number): boolean {
	const grid = findTerrainLayer(scene, layerId)?.terrainGrid;
	return !!grid && Object.hasOwn(grid, gridKey(x));
}

/** Drops the columns a command created, once they are empty again, so undo leaves the grid as it was. */
function dropColumnsIfEmpty(scene: PaintScene, layerId: string, columns: Iterable<string>): void {
	const grid = findTerrainLayer(scene, layerId)?.terrainGrid;
	if (!grid) return;
	for (const x of columns) if (grid[x] && Object.keys(grid[x]).length === 0) delete grid[x];
}

/** One autotile (or erase) paint at a tile: a cell in point mode, the whole shape otherwise. */
export class PaintTerrainCommand implements MapEditorCommand {
	prevTerrain: TerrainCell | null = null;
	private createdColumn = false;

	/** `startDrawData` is read, never changed: a stroke's commands share one copy. */
	constructor(
		readonly scene: PaintScene,
		readonly layerId: string,
		readonly tile: TilePoint,
		readonly newTerrain: TerrainCell | null,
		readonly drawMode: DrawMode,
		readonly startDrawData: StartDrawData | null
	) {}

	execute(): void {
		const layer = findTerrainLayer(this.scene, this.layerId);
		if (!layer) return;
		this.prevTerrain = getGridCell(this.tile.x, this.tile.y, layer.terrainGrid);
		this.createdColumn = this.drawMode === 'point' && !hasColumn(this.scene, this.layerId, this.tile.x);
		applyTerrainPaint(
			this.scene,
			this.layerId,
			this.tile,
			this.newTerrain,
			this.drawMode,
			this.startDrawData
		);
		commitSceneMap(this.scene);
	}

	undo(): void {
		if (!findTerrainLayer(this.scene, this.layerId)) return;
		applyTerrainPaint(
			this.scene,
			this.layerId,
			this.tile,
			this.prevTerrain,
			this.drawMode,
			this.startDrawData
		);
		if (this.createdColumn) dropColumnsIfEmpty(this.scene, this.layerId, [gridKey(this.tile.x)]);
		commitSceneMap(this.scene);
	}
}

/** A stamp written with its top-left at `startTile`. */
export class StampTilesCommand implements MapEditorCommand {
	prevStampTiles: Cells = [];
	private createdColumns: string[] = [];

	constructor(
		readonly scene: PaintScene,
		readonly layerId: string,
		readonly startTile: TilePoint,
		readonly stampTiles: Cells
	) {}

	execute(): void {
		const layer = findTerrainLayer(this.scene, this.layerId);
		if (!layer) return;
		const { x, y } = this.startTile;
		this.prevStampTiles = this.stampTiles.map((row, r) =>
			row.map((_, c) => getGridCell(x + c, y + r, layer.terrainGrid))
		);
		const width = Math.max(0, ...this.stampTiles.map((row) => row.length));
		this.createdColumns = [];
		for (let c = 0; c < width; c++)
			if (!hasColumn(this.scene, this.layerId, x + c)) this.createdColumns.push(gridKey(x + c));
		applyStampTiles(this.scene, this.layerId, this.startTile, this.stampTiles);
		commitSceneMap(this.scene);
	}

	undo(): void {
		if (!findTerrainLayer(this.scene, this.layerId)) return;
		applyStampTiles(this.scene, this.layerId, this.startTile, this.prevStampTiles);
		dropColumnsIfEmpty(this.scene, this.layerId, this.createdColumns);
		commitSceneMap(this.scene);
	}
}

/** One changed cell: grid keys, value before and after (null = empty). */
type CellChange = [x: string, y: string, before: TerrainCell | null, after: TerrainCell | null];

/**
 * The cells a finished stroke changed in one layer, and the columns it added. Undo and redo write
 * only these, so the history grows with what was painted, not with the size of the map.
 */
export class LayerChangeCommand implements MapEditorCommand {
	constructor(
		readonly scene: PaintScene,
		readonly layerId: string,
		readonly changes: CellChange[],
		readonly addedColumns: string[]
	) {}

	/** The differences between a layer's grid before and after a stroke. */
	static between(
		scene: PaintScene,
		layerId: string,
		before: TerrainGrid,
		after: TerrainGrid
	): LayerChangeCommand {
		const changes: CellChange[] = [];
		const added: string[] = [];
		for (const [x, column] of Object.entries(after)) {
			const old = before[x];
			if (!old) added.push(x);
			for (const [y, value] of Object.entries(column)) {
				const prev = old?.[y] ?? null;
				if (prev !== value) changes.push([x, y, prev, value]);
			}
			if (old)
				for (const [y, value] of Object.entries(old))
					if (!Object.hasOwn(column, y)) changes.push([x, y, value, null]);
		}
		for (const [x, old] of Object.entries(before)) {
			if (Object.hasOwn(after, x)) continue;
			for (const [y, value] of Object.entries(old)) changes.push([x, y, value, null]);
		}
		return new LayerChangeCommand(scene, layerId, changes, added);
	}

	private write(useAfter: boolean): void {
		const layer = findTerrainLayer(this.scene, this.layerId);
		if (!layer) return;
		const grid = (layer.terrainGrid ??= {});
		if (useAfter) for (const x of this.addedColumns) grid[x] ??= {};
		for (const [x, y, before, after] of this.changes) {
			const value = useAfter ? after : before;
			const column = (grid[x] ??= {});
			if (value === null) delete column[y];
			else column[y] = value;
		}
		if (!useAfter) dropColumnsIfEmpty(this.scene, this.layerId, this.addedColumns);
		if ((this.scene as { sys?: unknown }).sys) rebuildTerrainLayer(this.scene as never, layer);
		commitSceneMap(this.scene);
	}

	execute(): void {
		this.write(true);
	}

	undo(): void {
		this.write(false);
	}
}

/**
 * A stamped area: the grid at pointer-down with every non-null area cell written. It keeps only the
 * area's cells and what they held at pointer-down, never the whole grid.
 */
export class AreaStampCommand implements MapEditorCommand {
	private readonly cells: LayerChangeCommand;

	constructor(
		readonly scene: PaintScene,
		readonly layerId: string,
		readonly startTile: TilePoint,
		areaStamp: Cells,
		savedTerrainGrid: TerrainGrid
	) {
		const changes: CellChange[] = [];
		const added = new Set<string>();
		areaStamp.forEach((row, a) =>
			row.forEach((value, c) => {
				if (value === null) return;
				const x = gridKey(startTile.x + c);
				const y = gridKey(startTile.y + a);
				if (!savedTerrainGrid[x]) added.add(x);
				changes.push([x, y, savedTerrainGrid[x]?.[y] ?? null, value]);
			})
		);
		this.cells = new LayerChangeCommand(scene, layerId, changes, [...added]);
	}

	execute(): void {
		this.cells.execute();
	}

	undo(): void {
		this.cells.undo();
	}
}
