import { describe, expect, it } from 'vitest';
import { createChoiceLayout, createDialogueLayout, deepCopy, defaultStory, type Story } from '$model';
import { collectUsedAssetRefs } from './used-assets';

const frames = { frameWidth: 16, frameHeight: 16, frameRate: 4, margin: 0, spacing: 0 };

/** One story that uses files through every kind of record, with a shared file and broken values. */
function fixture(): Story {
	const s = deepCopy(defaultStory);
	s.mapObjects = [
		{ id: 'm1', name: 'Tree', src: 'tree.png', type: 'static', collisionBox: null },
		{ id: 'm2', name: 'Odd', src: 42 as never, type: 'static', collisionBox: null }
	];
	s.terrains = [
		{
			id: 't1',
			name: 'Water',
			tileSize: 16,
			terrainSrc: 'water-src.png',
			autoTilesetSrc: 'water.png',
			terrainMode: 'wang'
		},
		{
			id: 't2',
			name: 'Sand',
			tileSize: 16,
			terrainSrc: 'sand-src.png',
			autoTilesetSrc: 'data:image/png;base64,AA',
			terrainMode: 'wang'
		}
	];
	s.terrainTilesets = [{ id: 'ts', name: 'Grass', tileSize: 16, src: 'grass.png' }];
	s.animations = [
		{ id: 'a1', name: 'Walk', url: 'walk.png', ...frames },
		{ id: 'a2', name: 'Talk', url: 'talk.png', hidden: true, ...frames }
	];
	s.audio = [
		{ id: 'au1', name: 'Theme', key: 'theme.ogg' },
		{ id: 'au2', name: 'Broken', key: null as never }
	];
	// The tree's file used a second time.
	s.images = [
		{ id: 'i1', name: 'Face', url: 'face.png', hidden: true },
		{ id: 'i2', name: 'Tree again', url: 'tree.png' }
	];
	s.player.portraits = [
		{ id: 'p1', name: 'Happy', key: 'happy', sourceType: 'static', assetId: 'i1' },
		{ id: 'p2', name: 'Gone', key: 'gone', sourceType: 'static', assetId: 'nothing' }
	];
	s.characters = [
		{
			id: 'c1',
			name: 'Ann',
			key: 'ann',
			description: '',
			portraits: [
				{ id: 'p3', name: 'Talk', key: 'talk', sourceType: 'animated', assetId: 'a2' },
				// Saved before portraits named assets: the picture is on the portrait.
				{ id: 'p4', name: 'Old', key: 'old', sourceType: 'static', assetId: null, src: 'legacy.png' } as never
			]
		}
	];
	const dialogue = createDialogueLayout('d1', 'Fancy');
	dialogue.textBox.background = {
		type: 'nine-slice',
		src: 'box.png',
		slice: { top: 1, right: 1, bottom: 1, left: 1 },
		repeat: 'stretch'
	};
	dialogue.nameBox.background = {
		type: 'nine-slice',
		src: 'name.png',
		slice: { top: 1, right: 1, bottom: 1, left: 1 },
		repeat: 'repeat'
	};
	const plainDialogue = createDialogueLayout('d2', 'Plain');
	// A plain background's stray src is not a file the layout uses.
	(plainDialogue.textBox.background as unknown as Record<string, unknown>).src = 'stray.png';
	s.gameUI.dialogLayouts = [dialogue, plainDialogue];
	const choices = createChoiceLayout('ch1', 'Fancy');
	choices.background = {
		type: 'nine-slice',
		src: 'choices.png',
		slice: { top: 1, right: 1, bottom: 1, left: 1 },
		repeat: 'stretch'
	};
	s.gameUI.choiceLayouts = [choices, createChoiceLayout('ch2')];
	s.plugins = [
		{ enabled: true, assetKeys: ['plugin-a.png', 5 as never, 'tree.png'] },
		{ enabled: false, assetKeys: ['disabled.png'] },
		{ enabled: 'yes' as never, assetKeys: ['not-quite-enabled.png'] },
		{ enabled: true, assetKeys: 'not-a-list' as never }
	];
	return s;
}

describe('collectUsedAssetRefs', () => {
	it('collects the ten sources in their fixed order, keeps duplicates and drops what is not text', () => {
		expect(collectUsedAssetRefs(fixture())).toEqual([
			'tree.png',
			'water-src.png',
			'sand-src.png',
			'water.png',
			'data:image/png;base64,AA',
			'grass.png',
			'walk.png',
			'talk.png',
			'theme.ogg',
			'face.png',
			'tree.png',
			'face.png',
			'talk.png',
			'legacy.png',
			'box.png',
			'name.png',
			'choices.png',
			'plugin-a.png',
			'tree.png'
		]);
	});

	it.each([
		['an empty object', {}],
		[
			'lists of the wrong kind',
			{ mapObjects: 'x', terrains: [null, 3], player: [], gameUI: { dialogLayouts: [{ textBox: 1 }] } }
		],
		['nothing', null]
	])('answers an empty list for %s', (_label, story) => {
		expect(collectUsedAssetRefs(story as never)).toEqual([]);
	});
});
