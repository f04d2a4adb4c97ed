import { describe, expect, it, vi } from 'vitest';
import { noScriptRewrite, renamePortrait, renameSoundProfile } from '$assets/characters/key-renames';
import {
	addOwnedAnimations,
	dropOwnedAnimation,
	removePortrait,
	setPortraitSourceType,
	uploadPortraitSource,
	type AnimationOwner
} from '$assets/characters/owned-media';
import type { AnimationAsset, Character, DialogueSoundProfile, Portrait } from '$model';
import { MakerProjectState } from '../project/maker-project.svelte';
import { emptyAnimationSet } from '../project/maker-records';
import {
	addPortraitAnimation,
	addPortraitImage,
	ensureNpcShape,
	makerNpcStore,
	makerPortraitMedia,
	releasePortraitAsset,
	removeMakerAudio,
	renameMakerNpc
} from './maker-npc-records';

const npcRef = { kind: 'npc' as const, id: 'npc-1' };

const portrait = (id: string, key: string, assetId: string | null = null, animated = false): Portrait => ({
	id,
	name: key,
	key,
	sourceType: animated ? 'animated' : 'static',
	assetId
});

const strip = (id: string, extra: Partial<AnimationAsset> = {}): AnimationAsset => ({
	id,
	name: id,
	url: `${id}.png`,
	frameWidth: 16,
	frameHeight: 16,
	frameRate: 4,
	margin: 0,
	spacing: 0,
	...extra
});

const npc = (id: string, extra: Partial<Character> = {}): Character => ({
	id,
	name: id,
	key: id,
	description: '',
	animations: [],
	animationSet: emptyAnimationSet(),
	portraits: [],
	dialogueSoundProfiles: [],
	...extra
});

function projectWith(assets: Record<string, unknown[]>): MakerProjectState {
	const project = new MakerProjectState();
	project.setProject({ assets });
	return project;
}

const ids = (project: MakerProjectState, category: 'images' | 'animations' | 'audio') =>
	project.getCollection(category).map((record) => record.id);

describe('the NPC name', () => {
	it.each([
		['Old Man', 'Old Man', 'old_man'],
		['  Guard #2 ', '  Guard #2 ', 'guard_2'],
		['!!!', '!!!', 'bob'],
		['', '', 'bob']
	])('%j sets the name %j and the key %j', (typed, name, key) => {
		const record = npc('npc-1', { name: 'Bob', key: 'bob' });
		renameMakerNpc(record, typed);
		expect(record).toMatchObject({ name, key });
	});
});

describe("the NPC name among the pack's NPCs", () => {
	it.each([
		['Bob', 'bob_2'],
		['None', 'none_2'],
		['Player', 'player_2'],
		['Al', 'al']
	])('%j gives the key %j: never another NPC\'s, "player" or "none"', (typed, key) => {
		const bob = npc('npc-1', { name: 'Bob', key: 'bob' });
		const other = npc('npc-2', { name: 'Ann', key: 'ann' });
		const project = projectWith({ npcs: [bob, other] });
		const live = project.getCollection('npcs')[1] as unknown as Character;
		makerNpcStore(project).renameNpc(live, typed);
		expect(live).toMatchObject({ name: typed, key });
	});
});

describe('ensureNpcShape', () => {
	it.each([
		['no set', undefined, emptyAnimationSet()],
		['a list in place of a set', ['walk'], emptyAnimationSet()],
		['a partial set with a number', { left: 'walk', up: 5 }, { ...emptyAnimationSet(), left: 'walk' }]
	])('%s gives eight slots', (_case, animationSet, expected) => {
		const record = { id: 'n', name: 'N', key: 'n', animationSet } as unknown as Character;
		ensureNpcShape(record);
		expect(record.animationSet).toEqual(expected);
		expect(record).toMatchObject({ animations: [], portraits: [], dialogueSoundProfiles: [] });
	});
});

describe('the NPC animation list', () => {
	it('removing an animation takes it out of the list and empties every slot that holds it', () => {
		const owner: AnimationOwner = {
			animations: ['walk', 'run', 'walk'],
			animationSet: { ...emptyAnimationSet(), left: 'walk', idleLeft: 'walk', right: 'run' }
		};
		dropOwnedAnimation(owner, 'walk');
		expect(owner).toEqual({
			animations: ['run'],
			animationSet: { ...emptyAnimationSet(), right: 'run' }
		});
	});

	it.each([
		['new ids are appended once', ['b', 'a', 'b'], null, ['a', 'b'], { left: 'a' }],
		['the role map is laid over the set', ['c'], { up: 'c', left: 'c' }, ['a', 'c'], { left: 'c', up: 'c' }],
		['unknown roles are left out', ['c'], { jump: 'c', down: 'c' }, ['a', 'c'], { left: 'a', down: 'c' }]
	])('%s', (_case, added, roles, animations, slots) => {
		const owner: AnimationOwner = { animations: ['a'], animationSet: { ...emptyAnimationSet(), left: 'a' } };
		addOwnedAnimations(owner, added, roles);
		expect(owner.animations).toEqual(animations);
		expect(owner.animationSet).toEqual({ ...emptyAnimationSet(), ...slots });
	});

	it("the maker's removal keeps the record, and an edit is written into it", () => {
		const project = projectWith({ animations: [strip('walk')] });
		const store = makerNpcStore(project);
		const owner = { animations: ['walk'], animationSet: { ...emptyAnimationSet(), down: 'walk' } };
		store.animations.remove(owner, 'walk');
		expect(owner).toEqual({ animations: [], animationSet: emptyAnimationSet() });
		expect(ids(project, 'animations')).toEqual(['walk']);
		store.animations.update({ ...strip('walk'), name: 'Walking', frameRate: 8 });
		store.animations.update(strip('gone'));
		expect(project.getCollection('animations')).toEqual([
			{ ...strip('walk'), name: 'Walking', frameRate: 8 }
		]);
	});
});

describe('portrait and sound profile renames in the maker', () => {
	const portraits = () => [portrait('p1', 'happy'), portrait('p2', 'sad')];
	it.each([
		['a free key renames both', 'Very Happy', 'Very Happy', 'very_happy'],
		["another portrait's key changes nothing", 'SAD', 'happy', 'happy'],
		['"none" changes nothing', 'None', 'happy', 'happy'],
		['an empty key changes nothing', '!?', 'happy', 'happy'],
		['the same key changes only the name', 'HAPPY!', 'HAPPY!', 'happy']
	])('portrait: %s', (_case, typed, name, key) => {
		const list = portraits();
		renamePortrait(list, list[0], typed, 'bob', noScriptRewrite);
		expect(list[0]).toMatchObject({ name, key });
		expect(list[1]).toMatchObject({ name: 'sad', key: 'sad' });
	});

	const profile = (id: string, key: string): DialogueSoundProfile =>
		({ id, name: key, key, audioIds: [] }) as unknown as DialogueSoundProfile;
	it.each([
		['a free key renames both', 'Low Voice', 'Low Voice', 'low_voice'],
		["another profile's key changes nothing", 'High', 'low', 'low'],
		['an empty key changes nothing', '', 'low', 'low'],
		['the same key changes only the name', 'LOW', 'LOW', 'low']
	])('sound profile: %s', (_case, typed, name, key) => {
		const list = [profile('s1', 'low'), profile('s2', 'high')];
		renameSoundProfile(list, list[0], typed, 'npc', 'bob', noScriptRewrite);
		expect(list[0]).toMatchObject({ name, key });
	});
});

describe('portrait media in the maker', () => {
	it('new pictures and strips are hidden records; frame values default to 16, 16, 4, 0, 0', () => {
		const project = projectWith({});
		const image = addPortraitImage(project, 'asset/face.png', 'Face');
		const plain = addPortraitAnimation(project, 'asset/talk.png', 'Talk');
		const framed = addPortraitAnimation(project, 'asset/blink.png', 'Blink', {
			frameWidth: 32,
			frameHeight: Number.NaN,
			frameRate: 12,
			margin: '1',
			spacing: 2
		});
		expect(project.getCollection('images')).toEqual([
			{ id: image, name: 'Face', url: 'asset/face.png', hidden: true }
		]);
		expect(image).toMatch(/^image-[0-9a-z]{8}$/);
		expect(project.getCollection('animations')).toEqual([
			{ ...strip(plain), name: 'Talk', url: 'asset/talk.png', hidden: true },
			{
				...strip(framed),
				name: 'Blink',
				url: 'asset/blink.png',
				hidden: true,
				frameWidth: 32,
				frameRate: 12,
				spacing: 2
			}
		]);
	});

	it.each([
		['the given name', 'smile', 'Portrait 1', 'smile'],
		["the portrait's name", '', 'Portrait 1', 'Portrait 1'],
		['"Dialogue portrait"', '', '', 'Dialogue portrait']
	])('an upload names its record after %s', async (_case, baseName, portraitName, expected) => {
		const project = projectWith({});
		const face = { ...portrait('p1', 'p'), name: portraitName };
		await uploadPortraitSource(npcRef, {}, face, 'asset/x.png', baseName, makerPortraitMedia(project));
		expect(project.getCollection('images')).toEqual([
			{ id: face.assetId, name: expected, url: 'asset/x.png', hidden: true }
		]);
	});

	it("a strip's replacement keeps its frame values, and the former strip goes", async () => {
		const project = projectWith({
			animations: [strip('old', { hidden: true, frameWidth: 48, frameRate: 9 })]
		});
		const face = portrait('p1', 'p', 'old', true);
		const bob = npc('bob', { portraits: [face] });
		project.project.assets.npcs.push(bob);
		const live = project.project.assets.npcs[0].portraits![0];
		await uploadPortraitSource(npcRef, bob, live, 'asset/new.png', 'new', makerPortraitMedia(project));
		expect(project.getCollection('animations')).toEqual([
			{
				...strip(live.assetId!),
				name: 'new',
				url: 'asset/new.png',
				hidden: true,
				frameWidth: 48,
				frameRate: 9
			}
		]);
	});

	it.each([
		['a hidden, unused picture is removed', 'static', 'img', [], ['keep'], ['a1']],
		['a hidden, unused strip is removed', 'animated', 'a1', [], ['img', 'keep'], []],
		["a picture another NPC's portrait shows stays", 'static', 'img', ['img'], ['img', 'keep'], ['a1']],
		['a picture that is not hidden stays', 'static', 'keep', [], ['img', 'keep'], ['a1']],
		['the other kind of record is not touched', 'animated', 'img', [], ['img', 'keep'], ['a1']]
	])('%s', (_case, sourceType, assetId, shownByOther, images, animations) => {
		const project = projectWith({
			images: [
				{ id: 'img', name: 'I', url: 'i.png', hidden: true },
				{ id: 'keep', name: 'K', url: 'k.png' }
			],
			animations: [strip('a1', { hidden: true })],
			npcs: [npc('alice', { portraits: shownByOther.map((id) => portrait('q', 'q', id)) })]
		});
		releasePortraitAsset(project, assetId, sourceType);
		expect(ids(project, 'images')).toEqual(images);
		expect(ids(project, 'animations')).toEqual(animations);
	});

	it('removing a portrait or switching its type lets its hidden picture go', () => {
		const project = projectWith({
			images: [
				{ id: 'i1', name: 'I', url: 'i.png', hidden: true },
				{ id: 'i2', name: 'J', url: 'j.png', hidden: true }
			],
			npcs: [npc('bob', { portraits: [portrait('p1', 'a', 'i1'), portrait('p2', 'b', 'i2')] })]
		});
		const bob = project.project.assets.npcs[0];
		const hooks = makerPortraitMedia(project);
		removePortrait(npcRef, bob, 'p1', hooks);
		expect(ids(project, 'images')).toEqual(['i2']);
		setPortraitSourceType(npcRef, bob, bob.portraits![0], 'animated', hooks);
		expect(ids(project, 'images')).toEqual([]);
		expect(bob.portraits).toEqual([{ ...portrait('p2', 'b'), sourceType: 'animated' }]);
	});
});

describe('dialogue sound audio in the maker', () => {
	const profileOf = (id: string, audioIds: string[]) =>
		({ id, name: id, key: id, audioIds }) as unknown as DialogueSoundProfile;

	it("deleting audio removes each record once and its id from every NPC's profiles", () => {
		const project = projectWith({
			audio: [
				{ id: 'a1', name: 'A', key: 'a.ogg' },
				{ id: 'a2', name: 'B', key: 'b.ogg' },
				{ id: 'a3', name: 'C', key: 'c.ogg' }
			],
			npcs: [
				npc('bob', { dialogueSoundProfiles: [profileOf('s', ['a1', 'a3'])] }),
				npc('eve', {
					dialogueSoundProfiles: [profileOf('t', ['a3', 'a2', 'a1'])]
				})
			] as unknown[]
		});
		const remove = vi.spyOn(project, 'removeAsset');
		removeMakerAudio(project, ['a1', 'a3', 'a1']);
		expect(remove.mock.calls).toEqual([
			['audio', 'a1'],
			['audio', 'a3']
		]);
		expect(ids(project, 'audio')).toEqual(['a2']);
		expect(project.project.assets.npcs.map((n) => n.dialogueSoundProfiles![0].audioIds)).toEqual([
			[],
			['a2']
		]);
	});

	it('an audio edit is written into its record', () => {
		const project = projectWith({ audio: [{ id: 'a1', name: 'A', key: 'a.ogg' }] });
		makerNpcStore(project).audio.update({ id: 'a1', name: 'Beep', key: 'beep.ogg' });
		expect(project.getCollection('audio')).toEqual([{ id: 'a1', name: 'Beep', key: 'beep.ogg' }]);
	});
});
