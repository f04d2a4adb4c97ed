import { storyMaps, type StoryMap } from '$model';

interface SceneWithMap {
	map: StoryMap;
}

interface Batch {
	depth: number;
	/** A write was asked for while the batch was open. */
	pending: boolean;
}

/** The open commit batches, one per scene: a stroke held open on one map never holds another's writes. */
const batches = new Map<SceneWithMap, Batch>();
let replayDepth = 0;
const replayPending = new Set<SceneWithMap>();

function write(scene: SceneWithMap): void {
	storyMaps.updateMap({ ...scene.map });
}

/**
 * Writes a scene's map (changed in place by a command) back into the story, which autosaves it.
 * Inside a commit batch of that scene, or a replay, the write waits for the end, once per scene.
 */
export function commitSceneMap(scene: SceneWithMap): void {
	const batch = batches.get(scene);
	if (batch) batch.pending = true;
	else if (replayDepth > 0) replayPending.add(scene);
	else write(scene);
}

/** Holds back the scene's map writes until the matching `endCommitBatch` (batches nest). */
export function beginCommitBatch(scene: SceneWithMap): void {
	const batch = batches.get(scene);
	if (batch) batch.depth++;
	else batches.set(scene, { depth: 1, pending: false });
}

/** Ends a batch of the scene; the outermost end writes the scene's map once, when it asked for it. */
export function endCommitBatch(scene: SceneWithMap): void {
	const batch = batches.get(scene);
	if (!batch) return;
	batch.depth--;
	if (batch.depth > 0) return;
	batches.delete(scene);
	if (!batch.pending) return;
	if (replayDepth > 0) replayPending.add(scene);
	else write(scene);
}

/** Runs `work` inside a commit batch of the scene. */
export function inCommitBatch<T>(scene: SceneWithMap, work: () => T): T {
	beginCommitBatch(scene);
	try {
		return work();
	} finally {
		endCommitBatch(scene);
	}
}

type Cell = { x: number; y: number };
type Redraw = { cells: Cell[]; draw: (cells: Cell[]) => void };

const pendingRedraws = new Map<unknown, Redraw>();

/**
 * Inside a replay (undo or redo of a whole stroke) holds the redraw of a layer's cells until the
 * replay ends, then redraws each layer's cells together, once. Answers false outside a replay (the
 * caller redraws at once).
 */
export function deferRedraw(layer: unknown, cells: readonly Cell[], draw: (cells: Cell[]) => void): boolean {
	if (replayDepth === 0) return false;
	const entry = pendingRedraws.get(layer) ?? { cells: [], draw };
	for (const cell of cells) entry.cells.push(cell);
	pendingRedraws.set(layer, entry);
	return true;
}

/**
 * Runs `work` as one replay: map writes and layer redraws happen once, at its end. A replay runs
 * from start to end in one call (an undo or redo), so it never stays open.
 */
export function inReplayBatch<T>(work: () => T): T {
	replayDepth++;
	try {
		return work();
	} finally {
		replayDepth--;
		if (replayDepth === 0) {
			const redraws = [...pendingRedraws.values()];
			pendingRedraws.clear();
			for (const redraw of redraws) {
				try {
					redraw.draw(redraw.cells);
				} catch (error) {
					console.error('[map-editor] Could not redraw the terrain', error);
				}
			}
			const scenes = [...replayPending];
			replayPending.clear();
			for (const scene of scenes) write(scene);
		}
	}
}
