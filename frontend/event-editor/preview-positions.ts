/**
 * Where the map scene draws NPC and player previews while an action is edited: the event editor
 * sets `editorPreviewPositions` (null lets the scene replay the whole map itself). The position
 * simulator plugs in with `setPreviewPositionsAtAction`; until then a page sets no positions.
 */
import { writable } from 'svelte/store';
import type { ActionEntry, StoryEvent } from '$model';
import type { PreviewPositions } from '$runtime/scene-seams';
import type { BreadcrumbPath } from './breadcrumb-path';

export const editorPreviewPositions = writable<PreviewPositions | null>(null);

export type PreviewPositionsAtAction = (
	trail: BreadcrumbPath | null,
	initialActions: ActionEntry[],
	storyEvents: StoryEvent[],
	actionId: string,
	conditionalId: string
) => PreviewPositions | null;

let positionsAtAction: PreviewPositionsAtAction = () => null;

export function previewPositionsAtAction(
	...args: Parameters<PreviewPositionsAtAction>
): PreviewPositions | null {
	return positionsAtAction(...args);
}

/** Plugs the simulator in; the result takes it out again. */
export function setPreviewPositionsAtAction(compute: PreviewPositionsAtAction): () => void {
	const before = positionsAtAction;
	positionsAtAction = compute;
	return () => {
		if (positionsAtAction === compute) positionsAtAction = before;
	};
}
