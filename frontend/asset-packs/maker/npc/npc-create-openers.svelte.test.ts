import { describe, expect, it, vi } from 'vitest';
import { MakerNpcCreateOpeners } from './npc-create-openers.svelte';

describe('MakerNpcCreateOpeners', () => {
	it('offers an opener only while its dialog is there', () => {
		const openers = new MakerNpcCreateOpeners();
		expect(openers.seams).toEqual({ openCreateAnimations: undefined, openCreateAudio: undefined });
		openers.audioDialog = { open: vi.fn() };
		expect(openers.seams.openCreateAnimations).toBeUndefined();
		expect(openers.seams.openCreateAudio).toBeTypeOf('function');
	});

	it('opens the dialog and tells the latest opener once what was made', () => {
		const openers = new MakerNpcCreateOpeners();
		const animations = { open: vi.fn() };
		const audio = { open: vi.fn() };
		openers.animationsDialog = animations;
		openers.audioDialog = audio;
		const first = vi.fn();
		const second = vi.fn();
		openers.seams.openCreateAnimations!(first);
		openers.seams.openCreateAnimations!(second);
		expect(animations.open).toHaveBeenCalledTimes(2);
		openers.animationsCreated(['a1', 'a2'], { up: 'a1', down: undefined });
		openers.animationsCreated(['a3']);
		expect(first).not.toHaveBeenCalled();
		expect(second.mock.calls).toEqual([[['a1', 'a2'], { up: 'a1' }]]);

		const added = vi.fn();
		openers.seams.openCreateAudio!(added);
		expect(audio.open).toHaveBeenCalledOnce();
		openers.audioCreated('s1');
		openers.audioCreated('s2');
		expect(added.mock.calls).toEqual([['s1']]);

		const plain = vi.fn();
		openers.seams.openCreateAnimations!(plain);
		openers.animationsCreated(['a4'], undefined);
		expect(plain).toHaveBeenCalledWith(['a4'], null);
	});
});
