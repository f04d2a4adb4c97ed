import { storyMaps, type StoryMap } from '$model';

interface SceneWithMap {
	map: StoryMap;
}

let batchDepth = 0;
const pending = new Set<SceneWithMap>();

/**
 * Writes a scene's map (changed in place by a command) back into the story, which autosaves it.
 * Inside a commit batch the write waits for the batch's end, once per scene.
 */
export function commitSceneMap(scene: SceneWithMap): void {
	if (batchDepth > 0) pending.add(scene);
	else storyMaps.updateMap({ ...scene.map });
}

/** Holds back map writes until the matching `endCommitBatch` (batches nest). */
export function beginCommitBatch(): void {
	batchDepth++;
}

/** Ends a batch; the outermost end writes each scene that asked for a write, once. */
export function endCommitBatch(): void {
	if (batchDepth === 0) return;
	batchDepth--;
	if (batchDepth > 0) return;
	const scenes = [...pending];
	pending.clear();
	for (const scene of scenes) storyMaps.updateMap({ ...scene.map });
}

/** Runs `work` inside a commit batch. */
export function inCommitBatch<T>(work: () => T): T {
	beginCommitBatch();
	try {
		return work();
	} finally {
		endCommitBatch();
	}
}

/** A cell to draw in place, and whether its value now can be drawn in place at all. */
export interface CellRedraw {
	draw: () => void;
	inPlace: () => boolean;
}

type Redraw = { rebuild: () => void; cells: CellRedraw[]; full: boolean };

let replayDepth = 0;
const pendingRedraws = new Map<unknown, Redraw>();

/**
 * Inside a replay (undo or redo of a whole stroke) holds a layer's redraw until the replay ends,
 * then redraws each layer once: its cells in place when every one of them can be, else the whole
 * layer (one rebuild rather than one per cell). Answers false outside
 * a replay (the caller redraws at once).
 */
export function deferRedraw(layer: unknown, rebuild: () => void, cell: CellRedraw | null): boolean {
	if (replayDepth === 0) return false;
	const entry = pendingRedraws.get(layer) ?? { rebuild, cells: [], full: false };
	if (cell) entry.cells.push(cell);
	else entry.full = true;
	pendingRedraws.set(layer, entry);
	return true;
}

/** Runs `work` as one replay: map writes and layer redraws happen once, at its end. */
export function inReplayBatch<T>(work: () => T): T {
	replayDepth++;
	beginCommitBatch();
	try {
		return work();
	} finally {
		replayDepth--;
		if (replayDepth === 0) {
			const redraws = [...pendingRedraws.values()];
			pendingRedraws.clear();
			for (const redraw of redraws) {
				try {
					if (redraw.full || !redraw.cells.every((cell) => cell.inPlace())) redraw.rebuild();
					else for (const cell of redraw.cells) cell.draw();
				} catch (error) {
					console.error('[map-editor] Could not redraw the terrain', error);
				}
			}
		}
		endCommitBatch();
	}
}
