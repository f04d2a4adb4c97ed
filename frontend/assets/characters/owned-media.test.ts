import { afterEach, describe, expect, it } from 'vitest';
import {
	currentStory,
	deepCopy,
	defaultStory,
	storyStore,
	type AnimationAsset,
	type Character,
	type ImageAsset,
	type Portrait,
	type Story
} from '$model';
import {
	newPortrait,
	removeOwnedAnimation,
	removePortrait,
	setPortraitSourceType,
	uploadPortraitSource,
	type OwnerRef
} from './owned-media';

const image = (id: string, hidden = true): ImageAsset => ({
	id,
	name: id,
	url: `${id}.png`,
	...(hidden ? { hidden } : {})
});
const strip = (id: string, hidden = true): AnimationAsset =>
	({
		id,
		name: id,
		url: `${id}.png`,
		frameWidth: 32,
		frameHeight: 24,
		frameRate: 6,
		...(hidden ? { hidden } : {})
	}) as AnimationAsset;
const portrait = (
	id: string,
	assetId: string | null,
	sourceType: Portrait['sourceType'] = 'static'
): Portrait => ({
	id,
	name: id,
	key: id,
	sourceType,
	assetId
});

function setUp(): { bob: Character } {
	const story = deepCopy(defaultStory) as Story;
	story.images = [image('img-own'), image('img-shared'), image('img-public', false)];
	story.animations = [strip('anim-own'), strip('anim-public', false), strip('walk'), strip('run')];
	story.player.portraits = [portrait('pp', 'img-shared')];
	story.player.animations = ['run'];
	const bob: Character = {
		id: 'bob',
		name: 'Bob',
		key: 'bob',
		description: '',
		animations: ['walk', 'run'],
		animationSet: { left: 'walk', right: 'run', idleDown: 'walk' },
		portraits: [
			portrait('own', 'img-own'),
			portrait('shared', 'img-shared'),
			portrait('public', 'img-public'),
			portrait('strip', 'anim-own', 'animated'),
			portrait('twin', 'img-own')
		]
	};
	const al: Character = { id: 'al', name: 'Al', key: 'al', description: '', animations: ['walk'] };
	story.characters = [bob, al];
	storyStore.set(story);
	return { bob: deepCopy(bob) };
}

const ids = (key: 'images' | 'animations') =>
	(currentStory()[key] as { id: string }[]).map((record) => record.id);
const bobRef: OwnerRef = { kind: 'npc', id: 'bob' };

afterEach(() => storyStore.set(deepCopy(defaultStory)));

describe('releasing portrait media', () => {
	it.each([
		{
			what: 'deleting the only user of a hidden picture removes it',
			remove: ['own', 'twin'],
			images: ['img-shared', 'img-public'],
			animations: 4
		},
		{
			what: 'a picture another portrait of the same owner shows stays',
			remove: ['own'],
			images: ['img-own', 'img-shared', 'img-public'],
			animations: 4
		},
		{
			what: "a picture the player's portrait shows stays",
			remove: ['shared'],
			images: ['img-own', 'img-shared', 'img-public'],
			animations: 4
		},
		{
			what: 'a picture that is not hidden stays',
			remove: ['public'],
			images: ['img-own', 'img-shared', 'img-public'],
			animations: 4
		},
		{
			what: 'an animated portrait lets its hidden strip go',
			remove: ['strip'],
			images: ['img-own', 'img-shared', 'img-public'],
			animations: 3
		}
	])('$what', ({ remove, images, animations }) => {
		const { bob } = setUp();
		for (const id of remove) removePortrait(bobRef, bob, id);
		expect(bob.portraits!.map((entry) => entry.id)).toEqual(
			['own', 'shared', 'public', 'strip', 'twin'].filter((id) => !remove.includes(id))
		);
		expect(ids('images')).toEqual(images);
		expect(ids('animations')).toHaveLength(animations);
	});

	it('switching the source type leaves no asset and lets the old one go; choosing the same type does nothing', () => {
		const { bob } = setUp();
		const [own, , , stripPortrait, twin] = bob.portraits!;
		setPortraitSourceType(bobRef, bob, stripPortrait, 'animated');
		expect(stripPortrait.assetId).toBe('anim-own');
		setPortraitSourceType(bobRef, bob, stripPortrait, 'static');
		expect(stripPortrait).toMatchObject({ sourceType: 'static', assetId: null });
		expect(ids('animations')).not.toContain('anim-own');
		setPortraitSourceType(bobRef, bob, own, 'animated');
		setPortraitSourceType(bobRef, bob, twin, 'animated');
		expect(ids('images')).not.toContain('img-own');
	});

	it('replacing a static picture adds a hidden one named after the file and lets the old one go', async () => {
		const { bob } = setUp();
		const [own, , publicOne, , twin] = bob.portraits!;
		await uploadPortraitSource(bobRef, bob, own, 'new.png', 'new');
		const added = (currentStory().images ?? []).find((entry) => entry.id === own.assetId)!;
		expect(added).toMatchObject({ url: 'new.png', name: 'new', hidden: true });
		// The twin still shows the old picture.
		expect(ids('images')).toContain('img-own');
		await uploadPortraitSource(bobRef, bob, twin, 'other.png', '');
		expect(ids('images')).not.toContain('img-own');
		expect((currentStory().images ?? []).find((entry) => entry.id === twin.assetId)!.name).toBe('twin');
		await uploadPortraitSource(bobRef, bob, publicOne, 'p.png', 'p');
		expect(ids('images')).toContain('img-public');
	});

	it("a new strip takes the frame settings of the portrait's current strip, else the defaults", async () => {
		const { bob } = setUp();
		const [own, , , stripPortrait] = bob.portraits!;
		await uploadPortraitSource(bobRef, bob, stripPortrait, 'talk.png', 'talk');
		expect(
			(currentStory().animations ?? []).find((entry) => entry.id === stripPortrait.assetId)
		).toMatchObject({
			url: 'talk.png',
			hidden: true,
			frameWidth: 32,
			frameHeight: 24,
			frameRate: 6
		});
		expect(ids('animations')).not.toContain('anim-own');
		setPortraitSourceType(bobRef, bob, own, 'animated');
		await uploadPortraitSource(bobRef, bob, own, 'b.png', 'b');
		expect((currentStory().animations ?? []).find((entry) => entry.id === own.assetId)).toMatchObject({
			frameWidth: 16,
			frameHeight: 16,
			frameRate: 4,
			margin: 0,
			spacing: 0
		});
	});
});

describe('removing an animation from a character', () => {
	it.each([
		{ what: 'one another NPC lists stays in the story', id: 'walk', kept: true },
		{ what: 'one the player lists stays in the story', id: 'run', kept: true },
		{ what: 'one a map action plays stays in the story', id: 'anim-own', kept: true, played: true },
		{ what: 'one nothing uses leaves the story', id: 'anim-own', kept: false, played: false }
	])('$what, and the roles that named it are cleared', ({ id, kept, played }) => {
		const { bob } = setUp();
		bob.portraits = [];
		bob.animations!.push('anim-own');
		if (played)
			currentStory().maps[0].initialActions = [
				{
					id: 'play',
					type: 'playNpcAnimationAction',
					animation: { inGameCharacterId: 'npc-1', animationId: 'anim-own' },
					waitForCompletion: true
				}
			] as never;
		removeOwnedAnimation(bobRef, bob, id);
		expect(bob.animations).not.toContain(id);
		expect(Object.values(bob.animationSet!)).not.toContain(id);
		expect(ids('animations').includes(id)).toBe(kept);
	});

	it('one nobody else uses is deleted; one a portrait of the owner shows is kept', () => {
		const { bob } = setUp();
		const story = currentStory();
		story.characters[1].animations = [];
		story.player.animations = [];
		bob.animations!.push('anim-own');
		removeOwnedAnimation(bobRef, bob, 'walk');
		removeOwnedAnimation(bobRef, bob, 'run');
		removeOwnedAnimation(bobRef, bob, 'anim-own');
		expect(ids('animations')).toEqual(['anim-own', 'anim-public']);
		expect(bob.animationSet).toEqual({ left: '', right: '', idleDown: '' });
	});
});

describe('new portraits', () => {
	it('are numbered after the list, and their key never repeats one of the list', () => {
		const list: Portrait[] = [];
		list.push(newPortrait(list));
		list.push(newPortrait(list));
		expect(list.map(({ name, key }) => [name, key])).toEqual([
			['Portrait 1', 'portrait_1'],
			['Portrait 2', 'portrait_2']
		]);
		list.shift();
		const again = newPortrait(list);
		expect(again).toMatchObject({
			name: 'Portrait 2',
			key: 'portrait_2_2',
			sourceType: 'static',
			assetId: null
		});
		expect(again.id).not.toBe(list[0].id);
	});
});
