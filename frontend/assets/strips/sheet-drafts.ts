/** The draft list of one sprite sheet: new drafts, drafts moved on the grid, and the roles already taken. */
import { defaultFrameConfig } from '$model';
import type { AnimationDraft, AnimationRole } from './animation-draft';

/** A new draft "animation_<number>" at the default frame rate; with roles shown, an empty role. */
export function newDraft(
	number: number,
	anchorCol: number,
	anchorRow: number,
	endCol: number,
	endRow: number,
	withRole: boolean
): AnimationDraft {
	const draft: AnimationDraft = {
		name: `animation_${number}`,
		frameRate: defaultFrameConfig.frameRate,
		startCol: anchorCol,
		startRow: anchorRow,
		endCol,
		endRow
	};
	if (withRole) draft.role = '';
	return draft;
}

/** The draft with new cells; its name, rate and role stay. */
export function movedDraft(
	draft: AnimationDraft,
	anchorCol: number,
	anchorRow: number,
	endCol: number,
	endRow: number
): AnimationDraft {
	return { ...draft, startCol: anchorCol, startRow: anchorRow, endCol, endRow };
}

/** The non-empty roles held by drafts other than the one at `index` (each role belongs to one draft). */
export function rolesTakenByOthers(drafts: readonly AnimationDraft[], index: number): Set<AnimationRole> {
	const taken = new Set<AnimationRole>();
	drafts.forEach((draft, at) => {
		if (at !== index && draft.role) taken.add(draft.role);
	});
	return taken;
}
