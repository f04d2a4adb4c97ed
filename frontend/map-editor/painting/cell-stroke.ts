/**
 * What a point stroke changed in one layer: each cell it touched, once, with the value it held
 * before the stroke first touched it. However many pointer events the stroke had, it keeps one
 * entry per cell, and it ends as one `LayerChangeCommand` of the cells whose value differs.
 */
import type { TerrainCell } from '$model';
import { getGridCell, gridKey } from './grid-functions';
import { LayerChangeCommand, type CellChange } from './paint-commands';
import { findTerrainLayer, type PaintScene } from './terrain-paint';

export class CellStroke {
	/** Column key -> row key -> the value before the stroke. */
	private readonly before = new Map<string, Map<string, TerrainCell | null>>();
	/** Column keys the layer lacked when the stroke first touched them. */
	private readonly newColumns = new Set<string>();

	constructor(
		readonly scene: PaintScene,
		readonly layerId: string
	) {}

	/** Whether the layer exists in the scene's map (a stroke into a missing layer paints nothing). */
	get layerExists(): boolean {
		return !!findTerrainLayer(this.scene, this.layerId);
	}

	/** Remembers what the cell holds, the first time the stroke touches it; call before writing it. */
	touch(x: number, y: number): void {
		const grid = findTerrainLayer(this.scene, this.layerId)?.terrainGrid;
		const column = gridKey(x);
		let rows = this.before.get(column);
		if (!rows) {
			rows = new Map();
			this.before.set(column, rows);
			if (!grid || !Object.hasOwn(grid, column)) this.newColumns.add(column);
		}
		const row = gridKey(y);
		if (!rows.has(row)) rows.set(row, getGridCell(x, y, grid));
	}

	/**
	 * The stroke as one undoable change of the cells whose value now differs from before, or null
	 * when it changed nothing (a stroke that changes nothing is not an undo step).
	 */
	toCommand(): LayerChangeCommand | null {
		const grid = findTerrainLayer(this.scene, this.layerId)?.terrainGrid;
		if (!grid) return null;
		const changes: CellChange[] = [];
		for (const [x, rows] of this.before)
			for (const [y, was] of rows) {
				const now = grid[x]?.[y] ?? null;
				if (now !== was) changes.push([x, y, was, now]);
			}
		if (changes.length === 0) return null;
		// Columns the stroke made (empty ones included) go again with its undo.
		const added = [...this.newColumns].filter((x) => Object.hasOwn(grid, x));
		return new LayerChangeCommand(this.scene, this.layerId, changes, added);
	}
}
