/** What the create dialogs read of a chosen picture: its natural size, and the draft a one-row sheet gets. */
import { defaultFrameConfig } from '$model';
import type { AnimationDraft } from '../strips/animation-draft';

export interface NaturalSize {
	width: number;
	height: number;
}

/** Decodes the picture at the URL for its natural size; rejects with "Failed to load image". */
export function loadImageSize(url: string): Promise<NaturalSize> {
	return new Promise((resolve, reject) => {
		const image = new Image();
		image.onload = () => resolve({ width: image.naturalWidth, height: image.naturalHeight });
		image.onerror = () => reject(new Error('Failed to load image'));
		image.src = url;
	});
}

/**
 * The draft a sheet exactly one frame high starts with: row 0 from the first column to the last
 * whole one, named "animation" (with an empty role unless told otherwise). None for a taller sheet or one narrower than a frame.
 */
export function singleRowDraft(
	sheet: NaturalSize,
	frameWidth: number,
	frameHeight: number,
	frameRate: number = defaultFrameConfig.frameRate,
	withRole = true
): AnimationDraft | null {
	if (!(frameWidth > 0) || !(frameHeight > 0) || sheet.height !== frameHeight) return null;
	const columns = Math.floor(sheet.width / frameWidth);
	if (!(columns >= 1)) return null;
	const draft: AnimationDraft = {
		name: 'animation',
		frameRate,
		startCol: 0,
		startRow: 0,
		endCol: columns - 1,
		endRow: 0
	};
	if (withRole) draft.role = '';
	return draft;
}
