import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
	createDialogueLayout,
	createDialogueSoundProfile,
	deepCopy,
	defaultStory,
	storyStore,
	type Character,
	type DialogueSoundProfile,
	type Story
} from '$model';
import { countNotifications, resetModel } from '$model/testing/fake-game';
import {
	addLayout,
	deleteAssetByCategory,
	deleteAudioAssets,
	deleteLayout,
	updateAssetByCategory
} from './asset-edits';

const frames = { frameWidth: 16, frameHeight: 16, frameRate: 4, margin: 0, spacing: 0 };
const story = () => get(storyStore) as Story;

function profile(id: string, audioIds?: string[]): DialogueSoundProfile {
	const made = createDialogueSoundProfile(id);
	if (audioIds) made.audioIds = audioIds;
	else delete (made as Partial<DialogueSoundProfile>).audioIds;
	return made;
}

beforeEach(() => resetModel(deepCopy(defaultStory)));
afterEach(() => vi.restoreAllMocks());

describe('deleteAudioAssets', () => {
	function withProfiles(): Story {
		const s = deepCopy(defaultStory);
		s.audio = [
			{ id: 'blip', name: 'Blip', key: 'blip.wav', hidden: true },
			{ id: 'boop', name: 'Boop', key: 'boop.wav', hidden: true },
			{ id: 'song', name: 'Song', key: 'song.ogg' }
		];
		s.player.dialogueSoundProfiles = [profile('pp', ['blip', 'song'])];
		s.characters = [
			{
				id: 'c1',
				name: 'Ann',
				key: 'ann',
				description: '',
				dialogueSoundProfiles: [profile('a', ['blip', 'boop'])]
			},
			{
				id: 'c2',
				name: 'Bob',
				key: 'bob',
				description: '',
				dialogueSoundProfiles: [profile('b', ['blip']), profile('n')]
			}
		];
		s.gameUI.dialogLayouts[0].dialogueSoundProfiles = [profile('l', ['boop', 'blip'])];
		return s;
	}

	it('takes the ids out of the player, NPC and layout profiles and drops the records in one update', () => {
		resetModel(withProfiles());
		const notifications = countNotifications(storyStore);
		deleteAudioAssets(['blip', '', 'song']);
		notifications.unsubscribe();
		expect(notifications.count).toBe(1);
		const s = story();
		expect(s.audio!.map((audio) => audio.id)).toEqual(['boop']);
		expect(s.player.dialogueSoundProfiles[0].audioIds).toEqual([]);
		expect(s.characters.map((c) => c.dialogueSoundProfiles!.map((p) => p.audioIds))).toEqual([
			[['boop']],
			[[], []]
		]);
		expect(s.gameUI.dialogLayouts[0].dialogueSoundProfiles[0].audioIds).toEqual(['boop']);
	});

	it.each([[[]], [['']], [[null as unknown as string]]])('changes nothing for %j', (ids) => {
		resetModel(withProfiles());
		const before = JSON.stringify(story());
		const notifications = countNotifications(storyStore);
		deleteAudioAssets(ids);
		notifications.unsubscribe();
		expect(notifications.count).toBe(0);
		expect(JSON.stringify(story())).toBe(before);
	});

	it('is what deleting an audio entry does', () => {
		resetModel(withProfiles());
		deleteAssetByCategory({ category: 'Audio', id: 'boop' });
		expect(story().audio!.map((audio) => audio.id)).toEqual(['blip', 'song']);
		expect(story().characters[0].dialogueSoundProfiles![0].audioIds).toEqual(['blip']);
	});
});

describe('layout defaults', () => {
	function layouts(ids: string[], defaultId: string | undefined): Story {
		const s = deepCopy(defaultStory);
		s.gameUI.dialogLayouts = ids.map((id) => createDialogueLayout(id, id));
		if (defaultId === undefined) delete (s.gameUI as Partial<Story['gameUI']>).defaultDialogLayoutId;
		else s.gameUI.defaultDialogLayoutId = defaultId;
		return s;
	}

	it.each([
		['the default, two others remain', ['a', 'b', 'c'], 'a', 'a', ['b', 'c'], 'b'],
		['the default in the middle', ['a', 'b', 'c'], 'b', 'b', ['a', 'c'], 'a'],
		['the only layout', ['a'], 'a', 'a', [], null],
		['not the default', ['a', 'b'], 'b', 'a', ['b'], 'b'],
		['with no default at all', ['a', 'b'], undefined, 'a', ['b'], null],
		['an id that is not there', ['a', 'b'], 'a', 'zz', ['a', 'b'], 'a']
	])('deleting %s', (_label, ids, defaultId, deleted, remaining, expectedDefault) => {
		resetModel(layouts(ids, defaultId));
		deleteAssetByCategory({ category: 'Dialogue layout', id: deleted });
		expect(story().gameUI.dialogLayouts.map((layout) => layout.id)).toEqual(remaining);
		expect(story().gameUI.defaultDialogLayoutId).toBe(expectedDefault);
	});

	it('deletes a choices layout by the same rule', () => {
		const s = deepCopy(defaultStory);
		resetModel(s);
		const added = addLayout('Choices layout');
		deleteLayout('Choices layout', 'choice-layout-1');
		expect(story().gameUI.choiceLayouts.map((layout) => layout.id)).toEqual([added]);
		expect(story().gameUI.defaultChoiceLayoutId).toBe(added);
	});

	it.each([
		['Dialogue layout', 'dialogLayouts', 'defaultDialogLayoutId', 'Dialogue Layout'],
		['Choices layout', 'choiceLayouts', 'defaultChoiceLayoutId', 'Choices Layout']
	] as const)(
		'"+ Create" of a %s appends "<n>" and takes the default only when none is set',
		(category, list, def, name) => {
			resetModel(deepCopy(defaultStory));
			const first = addLayout(category);
			const ui = story().gameUI as unknown as Record<string, { id: string; name: string }[] & string>;
			expect(ui[list].map((layout) => layout.name)).toEqual([expect.any(String), `${name} 2`]);
			expect(first).toMatch(/^[a-z0-9]{1,16}$/);
			expect(ui[def]).not.toBe(first);

			(story().gameUI as unknown as Record<string, unknown>)[def] = null;
			const second = addLayout(category);
			expect(ui[list].at(-1)).toMatchObject({ id: second, name: `${name} 3` });
			expect((story().gameUI as unknown as Record<string, unknown>)[def]).toBe(second);
		}
	);

	it('"+ Create" after a delete takes a dialogue layout key no other layout has', () => {
		resetModel(deepCopy(defaultStory));
		const second = addLayout('Dialogue layout');
		const third = addLayout('Dialogue layout');
		expect(story().gameUI.dialogLayouts.map((layout) => layout.key)).toEqual([
			'dialogue_layout',
			'dialogue_layout_2',
			'dialogue_layout_3'
		]);
		deleteLayout('Dialogue layout', second);
		addLayout('Dialogue layout');
		const layouts = story().gameUI.dialogLayouts;
		expect(layouts.map((layout) => layout.key)).toEqual([
			'dialogue_layout',
			'dialogue_layout_3',
			'dialogue_layout_4'
		]);
		expect(layouts.at(-1)?.name).toBe('Dialogue Layout 4');
		expect(layouts[1].id).toBe(third);
	});

	it('"+ Create" makes the game UI and its list when the story has none', () => {
		const s = deepCopy(defaultStory);
		delete (s as Partial<Story>).gameUI;
		resetModel(s);
		const id = addLayout('Dialogue layout');
		expect(story().gameUI).toMatchObject({
			dialogLayouts: [{ id, name: 'Dialogue Layout 1' }],
			defaultDialogLayoutId: id
		});
	});
});

describe('updateAssetByCategory', () => {
	it('replaces the record with the same id through its category', () => {
		const s = deepCopy(defaultStory);
		s.images = [{ id: 'i1', name: 'Old', url: 'a.png' }];
		s.mapObjects = [{ id: 'm1', name: 'Old', src: 'm.png', type: 'static', collisionBox: null }];
		s.characters = [{ id: 'c1', name: 'Old', key: 'old', description: '' }];
		resetModel(s);
		updateAssetByCategory({ category: 'Image' }, { id: 'i1', name: 'New', url: 'b.png' });
		updateAssetByCategory({ category: 'Map object' }, { ...s.mapObjects[0], name: 'New' });
		updateAssetByCategory({ category: 'NPC' }, { ...s.characters[0], name: 'New' });
		const player = { ...deepCopy(s.player), animations: ['x'] };
		updateAssetByCategory({ category: 'Player' }, player);
		expect([story().images![0].name, story().mapObjects![0].name, story().characters[0].name]).toEqual([
			'New',
			'New',
			'New'
		]);
		expect(story().player).toBe(player);
	});

	it('replaces a layout by id and leaves the story alone for an unknown id', () => {
		resetModel(deepCopy(defaultStory));
		const renamed = { ...story().gameUI.dialogLayouts[0], name: 'Renamed' };
		updateAssetByCategory({ category: 'Dialogue layout' }, renamed);
		expect(story().gameUI.dialogLayouts[0]).toBe(renamed);
		const notifications = countNotifications(storyStore);
		updateAssetByCategory({ category: 'Choices layout' }, { ...story().gameUI.choiceLayouts[0], id: 'nope' });
		notifications.unsubscribe();
		expect(notifications.count).toBe(0);
		expect(story().gameUI.choiceLayouts.map((layout) => layout.id)).toEqual(['choice-layout-1']);
	});

	it('never deletes the player', () => {
		resetModel(deepCopy(defaultStory));
		const player = story().player;
		deleteAssetByCategory({ category: 'Player', id: 'player' }, player);
		expect(story().player).toBe(player);
	});
});

describe('deleting an NPC', () => {
	function cast(): Story {
		const s = deepCopy(defaultStory);
		s.animations = [
			{ id: 'ann-walk', name: 'walk', url: 'aw.png', hidden: true, ...frames },
			{ id: 'ann-idle', name: 'idle', url: 'ai.png', hidden: true, ...frames },
			{ id: 'ann-face', name: 'face', url: 'af.png', hidden: true, ...frames },
			{ id: 'shared', name: 'shared', url: 's.png', hidden: true, ...frames },
			{ id: 'listed', name: 'listed', url: 'l.png', ...frames },
			{ id: 'on-map', name: 'on map', url: 'm.png', hidden: true, ...frames }
		];
		s.images = [
			{ id: 'ann-smile', name: 'smile', url: 'smile.png', hidden: true },
			{ id: 'player-smile', name: 'smile', url: 'ps.png', hidden: true }
		];
		s.audio = [
			{ id: 'ann-blip', name: 'blip', key: 'blip.wav', hidden: true },
			{ id: 'layout-blip', name: 'blip', key: 'lb.wav', hidden: true },
			{ id: 'song', name: 'song', key: 'song.ogg' }
		];
		const ann: Character = {
			id: 'ann',
			name: 'Ann',
			key: 'ann',
			description: '',
			animations: ['ann-walk', 'shared', 'listed', 'on-map', 'missing'],
			animationSet: { idleDown: 'ann-idle' },
			portraits: [
				{ id: 'p1', name: 'Smile', key: 'smile', sourceType: 'static', assetId: 'ann-smile' },
				{ id: 'p2', name: 'Face', key: 'face', sourceType: 'animated', assetId: 'ann-face' },
				{ id: 'p3', name: 'Player', key: 'ps', sourceType: 'static', assetId: 'player-smile' }
			],
			dialogueSoundProfiles: [profile('a', ['ann-blip', 'layout-blip', 'song'])]
		};
		s.characters = [ann, { id: 'bob', name: 'Bob', key: 'bob', description: '', animations: ['shared'] }];
		s.player.portraits = [
			{ id: 'pp', name: 'Smile', key: 'smile', sourceType: 'static', assetId: 'player-smile' }
		];
		s.gameUI.dialogLayouts[0].dialogueSoundProfiles = [profile('l', ['layout-blip'])];
		s.maps[0].initialActions = [
			{
				id: 'x',
				type: 'playNpcAnimationAction',
				animation: { inGameCharacterId: 'b1', animationId: 'on-map' }
			} as never
		];
		return s;
	}

	it('also deletes the hidden records only it owned, in one update', () => {
		resetModel(cast());
		const notifications = countNotifications(storyStore);
		deleteAssetByCategory({ category: 'NPC', id: 'ann' });
		notifications.unsubscribe();
		expect(notifications.count).toBe(1);
		const s = story();
		expect(s.characters.map((c) => c.id)).toEqual(['bob']);
		// Kept: shared with Bob, listed (not hidden), named on a map.
		expect(s.animations.map((a) => a.id)).toEqual(['shared', 'listed', 'on-map']);
		// Kept: the player's portrait picture.
		expect(s.images!.map((i) => i.id)).toEqual(['player-smile']);
		// Kept: a layout's sound and a listed song.
		expect(s.audio!.map((a) => a.id)).toEqual(['layout-blip', 'song']);
	});

	it('changes nothing for an id that names no NPC', () => {
		resetModel(cast());
		const before = JSON.stringify(story());
		deleteAssetByCategory({ category: 'NPC', id: 'nobody' });
		expect(JSON.stringify(story())).toBe(before);
	});

	it('copes with an NPC record made of the wrong kinds of values', () => {
		const s = cast();
		s.characters.push({
			id: 'odd',
			name: 'Odd',
			key: 'odd',
			animations: 'x',
			animationSet: 5,
			portraits: [null, 'p'],
			dialogueSoundProfiles: [{ audioIds: 'x' }]
		} as never);
		resetModel(s);
		deleteAssetByCategory({ category: 'NPC', id: 'odd' });
		expect(story().characters.map((c) => c.id)).toEqual(['ann', 'bob']);
		expect(story().animations.length).toBe(6);
	});
});
