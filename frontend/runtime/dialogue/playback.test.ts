import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createDialogueSoundProfile, deepCopy, defaultStory, storyStore, type Story } from '$model';
import { recordingScene } from '../testing/dialogue-scene';
import {
	activeDialogueOverlay,
	advanceDialogue,
	cancelDialogue,
	pauseTypewriter,
	playingDialogue,
	resumeTypewriter,
	revealTypewriter,
	startDialogue
} from './playback';
import { pickTypingSoundAudio, pickTypingSoundPitch } from './typing-sounds';

function fixtureStory(): Story {
	const story = deepCopy(defaultStory) as Story;
	story.images = [
		{ id: 'i-happy', name: 'Happy', url: 'happy.png' },
		{ id: 'i-sad', name: 'Sad', url: 'sad.png' }
	];
	story.characters = [
		{
			id: 'c',
			name: 'Ann',
			key: 'ann',
			description: '',
			portraits: [
				{ id: 'p1', name: 'Happy', key: 'happy', sourceType: 'static', assetId: 'i-happy' },
				{ id: 'p2', name: 'Sad', key: 'sad', sourceType: 'static', assetId: 'i-sad' }
			],
			dialogueSoundProfiles: [
				{
					...createDialogueSoundProfile('beep', 'Beep', 'beep'),
					audioIds: ['s1', 's2'],
					minPitch: 0.5,
					maxPitch: 2,
					volume: 0.4
				},
				{ ...createDialogueSoundProfile('cut', 'Cut', 'cut'), audioIds: ['s1'], stopPreviousSource: true }
			]
		}
	];
	return story;
}

const overlay = () => get(activeDialogueOverlay);
const visible = () => overlay()?.visibleText;
const portraitSrc = () => overlay()?.portrait?.src ?? null;

let restoreStory: Story;
beforeEach(() => {
	vi.useFakeTimers();
	restoreStory = get(storyStore);
	storyStore.set(fixtureStory());
});
afterEach(() => {
	cancelDialogue();
	storyStore.set(restoreStory);
	vi.useRealTimers();
	vi.restoreAllMocks();
});

function start(source: string, onComplete = vi.fn()) {
	const world = recordingScene(['s1', 's2']);
	startDialogue({ source, gameScene: world.scene, onComplete });
	return { ...world, onComplete };
}

describe('typing', () => {
	it.each([
		['an accent made of two code points', 'Ann: ae\u0301b', ['a', 'ae\u0301', 'ae\u0301b']],
		[
			'an emoji joined from several',
			'Ann: 👩\u200d👩\u200d👧!',
			['👩\u200d👩\u200d👧', '👩\u200d👩\u200d👧!']
		],
		['a flag and a skin tone', 'Ann: 🇫🇷👍🏽', ['🇫🇷', '🇫🇷👍🏽']],
		['a Thai syllable with its tone mark', 'Ann: ก่า', ['ก่', 'ก่า']]
	])('types one grapheme cluster every 24 ms: %s', (_, source, steps) => {
		start(source);
		const seen: (string | undefined)[] = [];
		for (let i = 0; i < steps.length; i++) {
			vi.advanceTimersByTime(24);
			seen.push(visible());
		}
		expect(seen).toEqual(steps);
		expect(overlay()?.typing).toBe(false);
	});

	it('types one code point every 24 ms and names the page', () => {
		start('Ann: H😀i');
		const seen: [number, string | undefined, boolean | undefined][] = [];
		for (let t = 0; t <= 96; t += 24) {
			seen.push([t, visible(), overlay()?.typing]);
			vi.advanceTimersByTime(24);
		}
		expect(seen).toEqual([
			[0, '', true],
			[24, 'H', true],
			[48, 'H😀', true],
			[72, 'H😀i', false],
			[96, 'H😀i', false]
		]);
		expect(overlay()).toMatchObject({ name: 'Ann', text: 'H😀i', currentPageIndex: 0 });
		expect(overlay()?.layout.id).toBe('dialogue-layout-1');
	});

	it('waits 1000 ms at index 0 before the first character', () => {
		start('@wait 1000\nHi');
		vi.advanceTimersByTime(1023);
		expect(visible()).toBe('');
		vi.advanceTimersByTime(1);
		expect(visible()).toBe('H');
	});

	it('changes the portrait exactly when its index is reached', () => {
		start('@portrait ann happy\nAnn: abcde\n@portrait ann sad\nfg');
		expect(portraitSrc()).toBe('happy.png');
		vi.advanceTimersByTime(4 * 24);
		expect([visible(), portraitSrc()]).toEqual(['abcd', 'happy.png']);
		vi.advanceTimersByTime(24);
		expect([visible(), portraitSrc()]).toEqual(['abcde', 'sad.png']);
		vi.advanceTimersByTime(24);
		expect(visible()).toBe('abcde ');
	});

	it('a wait in the middle pauses typing for its length', () => {
		start('ab\n@wait 500\ncd');
		vi.advanceTimersByTime(2 * 24);
		expect(visible()).toBe('ab');
		vi.advanceTimersByTime(500 + 23);
		expect(visible()).toBe('ab');
		vi.advanceTimersByTime(1);
		expect(visible()).toBe('ab ');
	});
});

describe('advancing', () => {
	it('while typing shows the page and applies its changes; then turns pages; completes once at the end', () => {
		const { onComplete, player, scene } = start('Ann: abc\n@portrait ann sad\ndef\n\nBob: second');
		expect([player.canMove, scene.playingDialogue, get(playingDialogue)]).toEqual([false, true, true]);
		vi.advanceTimersByTime(24);
		advanceDialogue();
		expect(overlay()).toMatchObject({ visibleText: 'abc def', typing: false, currentPageIndex: 0 });
		expect(portraitSrc()).toBe('sad.png');
		// Nothing keeps typing after the reveal.
		vi.advanceTimersByTime(1000);
		expect(visible()).toBe('abc def');

		advanceDialogue();
		expect(overlay()).toMatchObject({ name: 'Bob', visibleText: '', typing: true, currentPageIndex: 1 });
		expect(portraitSrc()).toBe('sad.png'); // the state carries over to the next page
		vi.advanceTimersByTime(6 * 24);
		expect(overlay()?.typing).toBe(false);
		expect(onComplete).not.toHaveBeenCalled();

		advanceDialogue();
		expect(onComplete).toHaveBeenCalledTimes(1);
		expect(overlay()).toBeNull();
		expect([player.canMove, scene.playingDialogue, get(playingDialogue)]).toEqual([true, false, false]);
		advanceDialogue();
		expect(onComplete).toHaveBeenCalledTimes(1);
	});

	it('a last page made only of commands shows an empty box that needs one more advance', () => {
		const { onComplete } = start('Hi\n\n@portrait ann happy');
		vi.advanceTimersByTime(100);
		advanceDialogue();
		expect(overlay()).toMatchObject({ text: '', typing: false, currentPageIndex: 1 });
		expect(portraitSrc()).toBe('happy.png');
		expect(onComplete).not.toHaveBeenCalled();
		advanceDialogue();
		expect(onComplete).toHaveBeenCalledTimes(1);
	});

	it('a script of commands only completes at once and shows nothing', () => {
		const { onComplete, player } = start('@portrait ann happy\n@dialogue_sound ann beep');
		expect(onComplete).toHaveBeenCalledTimes(1);
		expect([overlay(), player.canMove, get(playingDialogue)]).toEqual([null, true, false]);
	});

	it('a lone wait page waits, then stays until advanced', () => {
		const { onComplete } = start('A\n\n@wait 300\n\nB');
		advanceDialogue(); // reveal
		advanceDialogue(); // the wait page
		expect(overlay()).toMatchObject({ text: '', typing: true, currentPageIndex: 1 });
		vi.advanceTimersByTime(300);
		expect(overlay()?.typing).toBe(false);
		advanceDialogue();
		expect(overlay()?.text).toBe('B');
		expect(onComplete).not.toHaveBeenCalled();
	});
});

describe('pausing the game', () => {
	it('holds typing and a wait while the game is paused, and goes on where it was', () => {
		const { game } = start('ab\n@wait 500\ncd');
		vi.advanceTimersByTime(24);
		game.pause();
		vi.advanceTimersByTime(2000);
		expect(visible()).toBe('a');
		game.resume();
		vi.advanceTimersByTime(24);
		expect(visible()).toBe('ab');
		// 200 ms into the wait the game pauses: the other 300 ms come after the resume.
		vi.advanceTimersByTime(200);
		game.pause();
		vi.advanceTimersByTime(5000);
		game.resume();
		vi.advanceTimersByTime(300 + 23);
		expect(visible()).toBe('ab');
		vi.advanceTimersByTime(1);
		expect(visible()).toBe('ab ');
	});

	it('a dialogue started while the game is paused waits for it to resume', () => {
		const world = recordingScene();
		world.game.pause();
		startDialogue({ source: 'Hi', gameScene: world.scene, onComplete: vi.fn() });
		vi.advanceTimersByTime(1000);
		expect(visible()).toBe('');
		world.game.resume();
		vi.advanceTimersByTime(48);
		expect(visible()).toBe('Hi');
	});
});

describe('the box driving the typewriter', () => {
	it('pauses, reveals up to an index with the changes before it, and resumes from there', () => {
		start('Ann: abcdef\n@portrait ann sad\nghij\n@portrait ann happy\nklm');
		vi.advanceTimersByTime(2 * 24);
		pauseTypewriter();
		vi.advanceTimersByTime(500);
		expect(overlay()).toMatchObject({ visibleText: 'ab', typing: false });
		resumeTypewriter();
		vi.advanceTimersByTime(24);
		expect(visible()).toBe('abc');

		revealTypewriter(9); // "abcdef gh": the sad portrait applies, the happy one does not yet
		expect(overlay()).toMatchObject({ visibleText: 'abcdef gh', typing: false });
		expect(portraitSrc()).toBe('sad.png');
		revealTypewriter(20); // not typing: ignored
		expect(visible()).toBe('abcdef gh');

		resumeTypewriter();
		vi.advanceTimersByTime(3 * 24);
		expect(visible()).toBe('abcdef ghij ');
		expect(portraitSrc()).toBe('happy.png');
	});
});

describe('typing sounds', () => {
	it('plays each sounding character with its picked audio, pitch and the profile volume', () => {
		const { sounds } = start('@dialogue_sound ann beep\nhi, yo');
		vi.advanceTimersByTime(6 * 24);
		const profile = fixtureStory().characters[0].dialogueSoundProfiles![0];
		expect(sounds.map((s) => [s.key, s.rate, s.volume])).toEqual(
			['h', 'i', 'y', 'o'].map((ch) => [
				pickTypingSoundAudio(profile, ch),
				pickTypingSoundPitch(profile, ch),
				0.4
			])
		);
		expect(sounds.every((s) => s.isPlaying)).toBe(true);
		sounds[0].finish();
		expect(sounds[0].destroyed).toBe(true);
	});

	it('a profile with stopPreviousSource cuts the sound before; "none" stops and silences', () => {
		const { sounds } = start('@dialogue_sound ann cut\nabc\n@dialogue_sound none\nde');
		vi.advanceTimersByTime(2 * 24);
		expect(sounds.map((s) => s.stopped)).toEqual([true, false]);
		vi.advanceTimersByTime(4 * 24);
		expect(visible()).toBe('abc de');
		expect(sounds.map((s) => s.stopped)).toEqual([true, true, true]);
		expect(overlay()?.dialogueSound).toBeNull();
	});

	it('counts every code point for the rhythm and sounds once at most per typed cluster', () => {
		storyStore.update((story) => {
			story.characters[0].dialogueSoundProfiles![0].characterInterval = 2;
			return story;
		});
		// e, the combining accent and b are sounding characters 1, 2 and 3: 1 and 3 sound.
		const { sounds } = start('@dialogue_sound ann beep\ne\u0301b');
		vi.advanceTimersByTime(24);
		expect(sounds).toHaveLength(1);
		vi.advanceTimersByTime(24);
		const profile = fixtureStory().characters[0].dialogueSoundProfiles![0];
		expect(sounds.map((s) => s.key)).toEqual([
			pickTypingSoundAudio(profile, 'e'),
			pickTypingSoundAudio(profile, 'b')
		]);
	});

	it('plays nothing for audio the game has not loaded', () => {
		storyStore.update((story) => {
			story.characters[0].dialogueSoundProfiles![0].audioIds = ['not-loaded'];
			return story;
		});
		const { sounds } = start('@dialogue_sound ann beep\nabc');
		vi.advanceTimersByTime(100);
		expect(sounds).toHaveLength(0);
	});
});

describe('one dialogue at a time', () => {
	it('a new dialogue replaces the shown one and ends the replaced action', () => {
		const first = start('First page');
		const secondDone = vi.fn();
		startDialogue({ source: 'Second', gameScene: first.scene, onComplete: secondDone });
		expect(first.onComplete).toHaveBeenCalledTimes(1);
		expect(overlay()?.text).toBe('Second');
		expect(first.player.canMove).toBe(false);
		advanceDialogue();
		advanceDialogue();
		expect(secondDone).toHaveBeenCalledTimes(1);
		expect(first.onComplete).toHaveBeenCalledTimes(1);
		expect(first.player.canMove).toBe(true);
	});

	it('cancelling drops the dialogue without completing it and frees the player', () => {
		const { onComplete, player } = start('Hello');
		cancelDialogue();
		vi.advanceTimersByTime(1000);
		expect([overlay(), get(playingDialogue), player.canMove]).toEqual([null, false, true]);
		expect(onComplete).not.toHaveBeenCalled();
	});
});
