import { expect, it } from 'vitest';
import { listStoryAssets } from '../registry';
import type { Story } from '$model';
import { assetListTitle, filterAssetEntries } from './asset-list';

const story = {
	images: [
		{ id: 'i1', name: 'Dragon', url: 'a.png' },
		{ id: 'i2', name: 'Tree', url: 'b.png', metadata: { packName: 'Dragon Pack', author: 'Ann' } },
		{ id: 'i3', name: 'Rock', url: 'c.png', metadata: { packName: 'Stones', author: 'Bo Stone' } },
		{ id: 'i4', name: 'Secret dragon', url: 'd.png', hidden: true }
	],
	audio: [{ id: 'a1', name: 'Dragon roar', key: 'r.ogg' }]
} as unknown as Story;
const entries = listStoryAssets(story);
const names = (query: string, category: 'Image' | 'Audio' | null = 'Image') =>
	filterAssetEntries(entries, category, query).map((entry) => entry.name);

it.each([
	['drgn', ['Dragon', 'Tree']],
	['dragon', ['Dragon', 'Tree']],
	['bo st', ['Rock']],
	['DRAGON PACK', ['Tree']],
	['', ['Dragon', 'Tree', 'Rock']],
	['   ', ['Dragon', 'Tree', 'Rock']],
	['zebra', []]
])('the image search %j finds %j (hidden records never)', (query, expected) => {
	expect(names(query)).toEqual(expected);
});

it('searches every category without one chosen', () => {
	expect(names('roar', null)).toEqual(['Dragon roar']);
});

it.each([
	['Map object', 'Map objects'],
	['Player', 'Player'],
	['Choices layout', 'Choices layouts'],
	[null, 'All assets']
] as const)('the list of %s is titled %s', (category, title) => {
	expect(assetListTitle(category)).toBe(title);
});
