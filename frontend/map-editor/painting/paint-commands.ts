/**
 * The undoable edits of the tile tools: a finished stroke is the cells it changed in one layer.
 * Each writes the map to the story once, at the end of execute and of undo.
 */
import type { TerrainCell, TerrainGrid } from '$model';
import type { MapEditorCommand } from '../command-manager.svelte';
import { commitSceneMap, inReplayBatch } from '../commit-scene-map';
import { findTerrainLayer, redrawTerrainCells, type PaintScene } from './terrain-paint';

/** Drops the columns a command created, once they are empty again, so undo leaves the grid as it was. */
function dropColumnsIfEmpty(scene: PaintScene, layerId: string, columns: Iterable<string>): void {
	const grid = findTerrainLayer(scene, layerId)?.terrainGrid;
	if (!grid) return;
	for (const x of columns) if (grid[x] && Object.keys(grid[x]).length === 0) delete grid[x];
}

/** One changed cell: grid keys, value before and after (null = empty). */
export type CellChange = [x: string, y: string, before: TerrainCell | null, after: TerrainCell | null];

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

	/** Writes the cells, then redraws them in place, together; the map reaches the story once. */
	private write(useAfter: boolean): void {
		const layer = findTerrainLayer(this.scene, this.layerId);
		if (!layer) return;
		inReplayBatch(() => {
			const grid = (layer.terrainGrid ??= {});
			if (useAfter) for (const x of this.addedColumns) grid[x] ??= {};
			for (const [x, y, before, after] of this.changes) {
				const value = useAfter ? after : before;
				const column = (grid[x] ??= {});
				if (value === null) delete column[y];
				else column[y] = value;
			}
			if (!useAfter) dropColumnsIfEmpty(this.scene, this.layerId, this.addedColumns);
			redrawTerrainCells(
				this.scene,
				layer,
				this.changes.map(([x, y]) => ({ x: Number(x), y: Number(y) }))
			);
			commitSceneMap(this.scene);
		});
	}

	/** The change leaves every cell as it was (not worth an undo step). */
	get empty(): boolean {
		return this.changes.length === 0;
	}

	execute(): void {
		this.write(true);
	}

	undo(): void {
		this.write(false);
	}
}
