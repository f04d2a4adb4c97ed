import { describe, expect, it } from 'vitest';
import { createChoiceLayout, createDialogueLayout, deepCopy, defaultStory, type Story } from '$model';
import { assetPackInfo, listStoryAssets, type AssetEntry } from './asset-entry';

function story(): Story {
	const s = deepCopy(defaultStory);
	s.audio = [
		{ id: 'au1', name: 'Theme', key: 'a.ogg' },
		{ id: 'au2', name: 'Blip', key: 'b.ogg', hidden: true }
	];
	s.images = [{ id: 'im1', name: 'Face', url: 'f.png', hidden: true }];
	s.animations = [
		{
			id: 'an1',
			name: 'Walk',
			url: 'w.png',
			frameWidth: 16,
			frameHeight: 16,
			frameRate: 4,
			margin: 0,
			spacing: 0
		},
		// Only exactly true hides a record.
		{ id: 'an2', name: 'Run', url: 'r.png', hidden: 'true' as never } as never
	];
	s.terrainTilesets = [{ id: 'ts1', name: 'Grass', tileSize: 16, src: 'g.png' }];
	s.terrains = [
		{
			id: 'at1',
			name: 'Water',
			tileSize: 16,
			terrainSrc: 'w.png',
			autoTilesetSrc: 'ws.png',
			terrainMode: 'wang'
		}
	];
	s.mapObjects = [{ id: 'mo1', name: 'Tree', src: 't.png', type: 'static', collisionBox: null }];
	s.characters = [{ id: 'c1', name: 'Ann', key: 'ann', description: '' }, null as never];
	s.gameUI.dialogLayouts.push(createDialogueLayout('dl2', 'Second'));
	s.gameUI.choiceLayouts = [createChoiceLayout('cl1', 'Choices')];
	return s;
}

const summary = (entries: AssetEntry[]) =>
	entries.map((entry) => `${entry.category}:${entry.id}:${entry.name}`);

describe('listStoryAssets', () => {
	it('lists audio, images, animations without hidden ones, then the rest in the fixed order', () => {
		const s = story();
		const entries = listStoryAssets(s);
		expect(summary(entries)).toEqual([
			'Audio:au1:Theme',
			'Animation:an1:Walk',
			'Animation:an2:Run',
			'Tileset:ts1:Grass',
			'Autotile:at1:Water',
			'Map object:mo1:Tree',
			'Player:player:Player',
			'NPC:c1:Ann',
			'Dialogue layout:dialogue-layout-1:Dialogue layout',
			'Dialogue layout:dl2:Second',
			'Choices layout:cl1:Choices'
		]);
		// The live records, not copies.
		expect(entries[0].data).toBe(s.audio![0]);
		expect(entries.find((entry) => entry.category === 'Player')?.data).toBe(s.player);
		expect(entries.every((entry) => entry.hidden === false)).toBe(true);
	});

	it('copes with a story missing its lists, its player and its game UI', () => {
		const bare = { maps: [] } as unknown as Story;
		expect(listStoryAssets(bare)).toEqual([]);
		expect(listStoryAssets({ ...bare, images: 'x', gameUI: { dialogLayouts: {} } } as never)).toEqual([]);
	});
});

describe('assetPackInfo', () => {
	const entry = (data: unknown): AssetEntry => ({
		category: 'Image',
		id: 'x',
		name: 'x',
		data,
		hidden: false
	});
	it.each([
		[
			{ metadata: { packName: 'Forest', author: 'Kim', license: 'CC0' } },
			{ packName: 'Forest', author: 'Kim' }
		],
		[{ metadata: { packName: 'Forest' } }, { packName: 'Forest' }],
		[{ metadata: { packName: 7, author: '<b>x</b>' } }, { author: '<b>x</b>' }],
		[{ metadata: null }, {}],
		[{}, {}],
		['text', {}],
		[null, {}]
	])('%j gives %j', (data, expected) => {
		expect(assetPackInfo(entry(data))).toEqual(expected);
	});
});
