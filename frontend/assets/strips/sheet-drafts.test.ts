import { describe, expect, it } from 'vitest';
import type { AnimationDraft } from './animation-draft';
import { previewScale } from './draft-preview';
import { movedDraft, newDraft, rolesTakenByOthers } from './sheet-drafts';

describe('drafts', () => {
	it('makes "animation_<n>" at 4 frames per second, with an empty role only where roles are shown', () => {
		expect(newDraft(3, 5, 2, 1, 2, false)).toEqual({
			name: 'animation_3',
			frameRate: 4,
			startCol: 5,
			startRow: 2,
			endCol: 1,
			endRow: 2
		});
		expect(newDraft(1, 0, 0, 0, 0, true).role).toBe('');
	});

	it('keeps name, rate and role when a draft moves', () => {
		const draft: AnimationDraft = {
			name: 'walk',
			frameRate: 9,
			role: 'left',
			startCol: 0,
			startRow: 0,
			endCol: 3,
			endRow: 0
		};
		expect(movedDraft(draft, 3, 0, 3, 4)).toEqual({ ...draft, startCol: 3, endCol: 3, endRow: 4 });
	});

	it('knows the roles the other drafts hold', () => {
		const drafts = [{ role: 'left' }, { role: '' }, { role: 'idleUp' }, {}] as AnimationDraft[];
		expect([...rolesTakenByOthers(drafts, 0)]).toEqual(['idleUp']);
		expect([...rolesTakenByOthers(drafts, 3)]).toEqual(['left', 'idleUp']);
	});

	it.each([
		[16, 2],
		[32, 1],
		[64, 0.5],
		[0, 2],
		[NaN, 2]
	])('a %d px frame is previewed at scale %d', (width, scale) => {
		expect(previewScale(width)).toBe(scale);
	});
});
