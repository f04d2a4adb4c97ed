import { describe, expect, it } from 'vitest';
import {
	createChoiceLayout,
	createDialogueLayout,
	createDialogueSoundProfile,
	deepCopy,
	defaultStory,
	type Story
} from '$model';
import { resolveChoiceLayout } from './choices';
import {
	dialogueLayoutKey,
	isPortraitAsset,
	resolveDialogueLayout,
	resolveDialogueSoundRef,
	resolvePortraitRef
} from './resolve';

function story(): Story {
	const s = deepCopy(defaultStory) as Story;
	s.images = [{ id: 'img-happy', name: 'Happy', url: 'image-happy.png' }];
	s.animations = [
		{
			id: 'anim-talk',
			name: 'Talk',
			url: 'talk-strip.png',
			frameWidth: 32,
			frameHeight: 32,
			frameRate: 8,
			margin: 0,
			spacing: 0
		}
	];
	s.player.portraits = [{ id: 'pp', name: 'Me', key: 'me', sourceType: 'static', assetId: 'img-happy' }];
	s.player.dialogueSoundProfiles = [createDialogueSoundProfile('ps', 'Mine', 'mine')];
	s.characters = [
		{
			id: 'c1',
			name: 'Ann',
			key: 'ann',
			description: '',
			portraits: [
				{ id: 'p1', name: 'Talking', key: 'talk', sourceType: 'animated', assetId: 'anim-talk' },
				// Saved before portraits named assets: the picture is on the portrait.
				{ id: 'p2', name: 'Old', key: 'old', sourceType: 'static', assetId: 'gone', src: 'old.png' } as never,
				{ id: 'p3', name: 'Blank', key: 'blank', sourceType: 'static', assetId: null }
			],
			dialogueSoundProfiles: [createDialogueSoundProfile('as', 'Ann voice', 'voice')]
		},
		{ id: 'c2', name: 'Bob', key: 'bob', description: '' }
	];
	const narrator = createDialogueLayout('l2', 'Narrator Box!');
	narrator.key = '';
	narrator.dialogueSoundProfiles = [
		createDialogueSoundProfile('ls', 'Hum', 'hum'),
		createDialogueSoundProfile('lv', 'V', 'voice')
	];
	s.gameUI.dialogLayouts = [createDialogueLayout('l1', 'Main'), narrator];
	s.gameUI.defaultDialogLayoutId = 'l2';
	s.gameUI.choiceLayouts = [createChoiceLayout('c1'), createChoiceLayout('c2')];
	s.gameUI.defaultChoiceLayoutId = 'c2';
	return s;
}

describe('portraits', () => {
	it.each([
		[
			'player static portrait',
			'player',
			'me',
			{ src: 'image-happy.png', animationConfig: null, sourceType: 'static' }
		],
		[
			'animated portrait: the strip is the frame config',
			'ann',
			'talk',
			{ src: 'talk-strip.png', sourceType: 'animated' }
		],
		['missing asset falls back to the stored picture', 'ann', 'old', { src: 'old.png', assetId: 'gone' }],
		['no asset and no stored picture', 'ann', 'blank', { src: null, assetId: null }]
	])('%s', (_label, npcKey, portraitKey, expected) => {
		expect(resolvePortraitRef(story(), { npcKey, portraitKey })).toMatchObject(expected);
	});

	it('gives the animation record as the frame config', () => {
		expect(
			resolvePortraitRef(story(), { npcKey: 'ann', portraitKey: 'talk' })?.animationConfig
		).toMatchObject({
			frameWidth: 32,
			frameRate: 8
		});
	});

	it.each([
		['no reference', null],
		['unknown character', { npcKey: 'zed', portraitKey: 'talk' }],
		['character without portraits', { npcKey: 'bob', portraitKey: 'talk' }],
		['keys are case-sensitive', { npcKey: 'Ann', portraitKey: 'talk' }],
		['unknown portrait', { npcKey: 'player', portraitKey: 'talk' }]
	])('%s gives null', (_label, ref) => {
		expect(resolvePortraitRef(story(), ref)).toBeNull();
	});

	it('tells portrait pictures from other assets', () => {
		expect(['img-happy', 'anim-talk', 'gone', 'other', ''].map((id) => isPortraitAsset(story(), id))).toEqual(
			[true, true, true, false, false]
		);
	});
});

describe('typing-sound profiles', () => {
	it.each([
		['player', 'mine', 'ps'],
		['ann', 'voice', 'as'],
		// A layout without a key is named by its slug; a character of that key is asked first.
		['narrator_box', 'hum', 'ls'],
		['narrator_box', 'voice', 'lv'],
		['ann', 'hum', null],
		['player', 'voice', null],
		['Main', 'x', null]
	])('%s %s', (ownerKey, profileKey, id) => {
		expect(resolveDialogueSoundRef(story(), { ownerKey, profileKey })?.id ?? null).toBe(id);
	});

	it.each([
		[{ key: 'given', name: 'Whatever' }, 'given'],
		[{ key: '', name: '  __Old  Man!! 2 ' }, 'old_man_2'],
		[{ key: '', name: 'Ünïcode' }, 'n_code']
	])('layout key of %j is %j', (layout, key) => {
		expect(dialogueLayoutKey(layout)).toBe(key);
	});
});

describe('layouts', () => {
	it.each([
		['the given id', 'l1', 'l1'],
		['no id: the default', undefined, 'l2'],
		['an unknown id: the first, not the default', 'nope', 'l1']
	])('dialogue layout: %s', (_label, id, expected) => {
		expect(resolveDialogueLayout(story(), id).id).toBe(expected);
	});

	it('a story without layouts gets a fresh one each time', () => {
		const s = story();
		s.gameUI = undefined as never;
		expect(resolveDialogueLayout(s)).toMatchObject({ id: 'dialogue-layout-1', name: 'Dialogue layout' });
		expect(resolveChoiceLayout(s)).toMatchObject({ id: 'choice-layout-1', name: 'Choices layout' });
	});

	it.each([
		['the given id', 'c1', 'c1'],
		['no id: the default', null, 'c2'],
		['an unknown id: the first', 'nope', 'c1']
	])('choice layout: %s', (_label, id, expected) => {
		expect(resolveChoiceLayout(story(), id).id).toBe(expected);
	});
});
