import { mkdir, writeFile } from 'node:fs/promises';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Story } from '$model';
import { storyWithMaps } from '$model/testing/fake-game';
import { buildAssetUrlMap, loadAssetUrl, toURL } from '$runtime/asset-urls';
import { gameSeams, installGameSeams } from '$runtime/game-seams';
import { installFakeShell, type FakeShell } from '$shell/fake-shell';
import { installProjectFileAccess } from '$shell/workspace/project-files';
import { DesktopStorageBackend } from '$storage/desktop-backend';
import { createProjectStorage } from '$storage/project-storage';
import { collectUsedAssetRefs } from '../registry/used-assets';

const folder = 'qm_0a1b2c3d_older';
// As long as a real sheet: its "segments" between slashes are longer than a file name may be.
const dataSheet = `data:image/png;base64,${'iVBORw0KGgo'.repeat(40)}/${'AAAANSUhEUg'.repeat(40)}==`;

let shell: FakeShell;
let undo: (() => void)[] = [];

beforeEach(async () => {
	shell = await installFakeShell();
	const storage = createProjectStorage(() => new DesktopStorageBackend());
	undo = [
		installProjectFileAccess(storage),
		installGameSeams({ projectAssets: { ...gameSeams.projectAssets, collectUsedAssetRefs } })
	];
	const assets = `${shell.appLocalData}/projects/${folder}/assets`;
	await mkdir(assets, { recursive: true });
	await writeFile(`${assets}/autotile-ab12-blob`, 'png');
	await writeFile(`${assets}/asset-cd34-src.png`, 'png');
});
afterEach(async () => {
	undo.reverse().forEach((restore) => restore());
	vi.restoreAllMocks();
	await shell.dispose();
});

function olderStory(): Story {
	const story = storyWithMaps({ id: 'meadow' });
	story.terrains = [
		{
			id: 'old',
			name: 'Old',
			tileSize: 16,
			terrainSrc: 'asset-cd34-src.png',
			autoTilesetSrc: dataSheet,
			terrainMode: 'wang'
		},
		{
			id: 'new',
			name: 'New',
			tileSize: 16,
			terrainSrc: 'asset-cd34-src.png',
			autoTilesetSrc: 'autotile-ab12-blob',
			terrainMode: 'wang'
		}
	];
	return story;
}

describe('stories whose autotile sheets are data URLs', () => {
	it('load on the desktop back-end with the data URL itself, without looking it up or warning', async () => {
		const warn = vi.spyOn(console, 'warn');
		const map = await buildAssetUrlMap(folder, olderStory());
		// Never handed to the file system as a path.
		expect(shell.calls.filter((call) => JSON.stringify(call.args).includes('base64'))).toEqual([]);
		expect(warn).not.toHaveBeenCalled();
		expect(Object.keys(map).sort()).toEqual(['asset-cd34-src.png', 'autotile-ab12-blob']);
		expect(toURL(map, dataSheet)).toBe(dataSheet);
		expect(toURL(map, 'autotile-ab12-blob')).toMatch(/^asset:\/\/localhost\//);
		expect(await loadAssetUrl(dataSheet, folder)).toBe(dataSheet);
		expect(await loadAssetUrl('blob:qm://localhost/1234', folder)).toBe('blob:qm://localhost/1234');
		expect(warn).not.toHaveBeenCalled();
	});
});
