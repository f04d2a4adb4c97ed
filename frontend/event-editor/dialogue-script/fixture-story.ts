/**
 * A small story for the dialogue script editor's tests: the player and two characters with
 * portraits (one an animated strip), sound profiles on a character and a layout, and a character
 * whose name is markup. Only tests import it.
 */
import {
	createDialogueLayout,
	createDialogueSoundProfile,
	createPortrait,
	deepCopy,
	defaultStory,
	type Character,
	type ImageAsset,
	type Story
} from '$model';

export const hostileName = '<img src=x onerror="window.__pwned=1">';

function character(id: string, name: string, key: string, extra: Partial<Character> = {}): Character {
	return { id, name, key, description: '', ...extra };
}

export function dialogueFixtureStory(options: { sounds?: boolean } = {}): Story {
	const sounds = options.sounds ?? true;
	const story = deepCopy(defaultStory) as Story;
	story.images = [{ id: 'img-hero', name: 'Hero face', url: 'hero.png' } satisfies ImageAsset];
	story.animations = [
		{
			id: 'anim-bob',
			name: 'Bob talks',
			url: 'bob-strip.png',
			frameWidth: 32,
			frameHeight: 24,
			frameRate: 8,
			margin: 0,
			spacing: 0
		}
	];
	story.player.portraits = [
		{ ...createPortrait('p1', 'Hero happy', 'happy'), assetId: 'img-hero' },
		createPortrait('p2', 'Hero sad', 'sad')
	];
	story.player.dialogueSoundProfiles = sounds
		? [createDialogueSoundProfile('s1', 'Hero voice', 'voice')]
		: [];
	story.characters = [
		character('c1', 'Bob', 'bob', {
			portraits: [
				{ ...createPortrait('bp1', 'Bob talking', 'talking'), sourceType: 'animated', assetId: 'anim-bob' }
			],
			dialogueSoundProfiles: sounds ? [createDialogueSoundProfile('bs1', 'Bob low', 'low')] : []
		}),
		character('c2', 'Mute', 'mute'),
		character('c3', hostileName, '', { portraits: [createPortrait('hp1', hostileName, '')] })
	];
	const layout = createDialogueLayout('l1', 'Old Radio!');
	layout.dialogueSoundProfiles = sounds ? [createDialogueSoundProfile('ls1', 'Static', 'static')] : [];
	story.gameUI = { ...story.gameUI, dialogLayouts: [layout] };
	return story;
}
