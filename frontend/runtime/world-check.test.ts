import { afterEach, describe, expect, it, vi } from 'vitest';
import { defaultSceneSeams, installSceneSeams } from './scene-seams';
import { warnWhenWorldMissing } from './world-check';

let restoreSeams: (() => void) | null = null;
afterEach(() => {
	restoreSeams?.();
	vi.restoreAllMocks();
});

describe('a game started without the real world', () => {
	it('is named in a warning in production, part by part', () => {
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		warnWhenWorldMissing(false);
		expect(warn).not.toHaveBeenCalled();

		warnWhenWorldMissing(true);
		expect(warn).toHaveBeenLastCalledWith(
			'[runtime] Game started without the real world installed; missing: terrain, player, NPCs, map objects'
		);

		const restore = installSceneSeams({
			actors: { ...defaultSceneSeams.actors, createPlayer: () => ({}) as never }
		});
		warnWhenWorldMissing(true);
		expect(warn).toHaveBeenLastCalledWith(
			'[runtime] Game started without the real world installed; missing: terrain, NPCs, map objects'
		);
		restore();

		warn.mockClear();
		restoreSeams = installSceneSeams({
			terrain: { buildTerrainLayers: () => {} },
			actors: { createPlayer: () => ({}) as never, createNpc: () => ({}) as never, spawnMapObjects: () => {} }
		});
		warnWhenWorldMissing(true);
		expect(warn).not.toHaveBeenCalled();
	});
});
