import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { storyStore } from '$model/stores/story-store';
import { createAutotileFromDraft, newAutotileDraft, type AutotileDraft } from './autotile-draft';
import { folder, projectFiles, storyWith } from './testing/fixtures';

let files: ReturnType<typeof projectFiles>;
beforeEach(() => {
	storyWith();
	files = projectFiles([]);
	vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
	files.restore();
	vi.restoreAllMocks();
});

const sheet = `data:image/png;base64,${btoa('sheet')}`;
const draft = (changes: Partial<AutotileDraft>): AutotileDraft => ({
	...newAutotileDraft(16),
	terrainSrc: 'asset-a-src.png',
	autoTilesetSrc: sheet,
	...changes
});

describe('creating an autotile from the working copy', () => {
	it.each([
		[
			'no source',
			draft({ terrainSrc: '' }),
			folder,
			'Upload an autotile source image before creating this asset.'
		],
		[
			'no sheet',
			draft({ autoTilesetSrc: '' }),
			folder,
			'Generate an autotile preview before creating this asset.'
		],
		[
			'an empty payload',
			draft({ autoTilesetSrc: 'data:image/png;base64,' }),
			folder,
			'Autotile generation output is invalid.'
		],
		['no project folder', draft({}), undefined, 'Failed to upload generated autotile.']
	])('with %s says so and adds nothing', async (_case, working, target, message) => {
		expect(await createAutotileFromDraft(working, target, 16)).toEqual({ message });
		expect(get(storyStore).terrains ?? []).toEqual([]);
		expect(files.written).toEqual([]);
	});

	it.each([
		['a blank name and tile size', { name: '  ', tileSize: null }, 'Untitled autotile', 24],
		['a name with blanks around it', { name: ' Sand ', tileSize: 15 }, 'Sand', 15],
		['a negative tile size', { name: 'Sand', tileSize: -4 }, 'Sand', 24]
	])('with %s names and sizes the record', async (_case, changes, name, tileSize) => {
		const outcome = await createAutotileFromDraft(draft(changes), folder, 24);
		const [record] = get(storyStore).terrains!;
		expect(outcome).toEqual({ id: record.id });
		expect(record).toMatchObject({ name, tileSize, terrainSrc: 'asset-a-src.png', terrainMode: 'wang' });
		expect(record.autoTilesetSrc).toMatch(/^autotile-[a-z0-9]+-blob$/);
		expect(files.written).toEqual([record.autoTilesetSrc]);
	});

	it('keeps pack metadata of the working copy', async () => {
		const metadata = { packName: 'Pack', author: 'Ann', license: 'CC0' };
		await createAutotileFromDraft(draft({ metadata }), folder, 16);
		expect(get(storyStore).terrains![0].metadata).toEqual(metadata);
	});
});
