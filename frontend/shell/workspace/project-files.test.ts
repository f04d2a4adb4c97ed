import { afterEach, describe, expect, it, vi } from 'vitest';
import { buildAssetUrlMap } from '$runtime/asset-urls';
import { gameSeams } from '$runtime/game-seams';
import type { ProjectStorageApi } from '$storage/project-storage';
import { activeProjectFolder } from '../hub/catalog';
import { assetAccess } from '../widgets/asset-access';
import { installProjectFileAccess } from './project-files';

let undo: (() => void) | null = null;
afterEach(() => {
	undo?.();
	activeProjectFolder.set(null);
});

function storage() {
	return {
		listAssets: vi.fn(async (folder: string) => (folder === 'qm_1_a' ? ['tree.png'] : [])),
		getAssetUrl: vi.fn(async (folder: string, reference: string) => `asset://${folder}/${reference}`)
	};
}

describe('project file access', () => {
	it('gives the game and the widgets the open project through the storage facade', async () => {
		const facade = storage();
		undo = installProjectFileAccess(facade as unknown as ProjectStorageApi);
		expect(gameSeams.projectAssets.activeProjectFolder()).toBeNull();
		expect(await assetAccess().loadAssetUrl('tree.png', undefined)).toBeNull();

		activeProjectFolder.set('qm_1_a');
		expect(gameSeams.projectAssets.activeProjectFolder()).toBe('qm_1_a');
		expect(await buildAssetUrlMap('qm_1_a', {} as never)).toEqual({ 'tree.png': 'asset://qm_1_a/tree.png' });
		expect(await assetAccess().loadAssetUrl('hero.png', undefined)).toBe('asset://qm_1_a/hero.png');
		expect(await assetAccess().loadAssetUrl('hero.png', 'qm_2_b')).toBe('asset://qm_2_b/hero.png');

		undo();
		undo = null;
		expect(gameSeams.projectAssets.activeProjectFolder()).toBeNull();
		expect(await assetAccess().loadAssetUrl('hero.png', 'qm_1_a')).toBeNull();
	});
});
