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
