import { describe, expect, it } from 'vitest';
import { createDialogueSoundProfile, type DialogueSoundProfile } from '$model';
import {
	countSoundingCharacters,
	createTypingSoundPlayer,
	fnv1a32,
	newDialogueSoundProfile,
	normalizeDialogueSoundProfile,
	pickTypingSoundAudio,
	pickTypingSoundPitch
} from './typing-sounds';

function profile(changes: Partial<DialogueSoundProfile> = {}): DialogueSoundProfile {
	return { ...createDialogueSoundProfile('voice'), audioIds: ['a1', 'a2', 'a3'], ...changes };
}

/** The characters of a text that sound, typed one after another through one player. */
function sounding(p: Partial<DialogueSoundProfile>, text: string): string {
	const player = createTypingSoundPlayer(p);
	return Array.from(text)
		.map((ch) => (player.processCharacter(ch) ? ch : '·'))
		.join('');
}

describe('fnv1a32', () => {
	it.each([
		['', 0x811c9dc5],
		['a', 0xe40c292c],
		['foobar', 0xbf9cf968]
	])('hashes %j to the published value', (text, hash) => {
		expect(fnv1a32(text)).toBe(hash);
	});

	it('hashes code points: an astral character is one step, not two surrogates', () => {
		const surrogateWise = (text: string) => {
			let hash = 2166136261;
			for (let i = 0; i < text.length; i++) hash = Math.imul(hash ^ text.charCodeAt(i), 16777619) >>> 0;
			return hash;
		};
		expect(fnv1a32('é')).toBe(surrogateWise('é'));
		expect(fnv1a32('😀')).not.toBe(surrogateWise('😀'));
		expect(fnv1a32('😀')).toBe(Math.imul(2166136261 ^ 0x1f600, 16777619) >>> 0);
	});
});

describe('typing sound pattern', () => {
	it.each([
		['interval 3 over "abcd" sounds a and d', { characterInterval: 3 }, 'abcd', 'a··d'],
		['interval 2 counts only sounding characters', { characterInterval: 2 }, 'a b.c d', 'a···c··'],
		['spaces, new lines and punctuation are silent', {}, 'a b\nc, d!', 'a·b·c··d·'],
		['spaces sound when not skipped', { skipSilentSpaces: false }, 'a b', 'a b'],
		[
			'a space in the silent list does not silence spaces',
			{ silentCharacters: 'x y', skipSilentSpaces: false },
			'x y z',
			'· · z'
		],
		['no audio: nothing sounds', { audioIds: ['', ''] }, 'abc', '···'],
		['a fractional interval counts as its floor', { characterInterval: 2.9 }, 'abc', 'a·c']
	])('%s', (_label, changes, text, expected) => {
		expect(sounding(profile(changes), text)).toBe(expected);
	});

	it('resuming from a count keeps the rhythm of the interval', () => {
		const p = profile({ characterInterval: 3 });
		const player = createTypingSoundPlayer(p);
		player.reset(countSoundingCharacters(p, 'ab c'));
		expect(['d', 'e', 'f', 'g'].map((ch) => !!player.processCharacter(ch))).toEqual([
			true,
			false,
			false,
			true
		]);
	});

	it('the same character of the same profile always gives the same sound and pitch', () => {
		const p = profile({ minPitch: 0.5, maxPitch: 2 });
		const first = createTypingSoundPlayer(p).processCharacter('k');
		const again = createTypingSoundPlayer(p).processCharacter('k');
		expect(first).toEqual(again);
		expect(first).toEqual({
			audioId: pickTypingSoundAudio(p, 'k'),
			pitch: pickTypingSoundPitch(p, 'k'),
			character: 'k'
		});
		// Another profile id hashes differently for at least some letters.
		const other = { ...p, id: 'another' };
		const letters = Array.from('abcdefghij');
		expect(letters.some((ch) => pickTypingSoundPitch(p, ch) !== pickTypingSoundPitch(other, ch))).toBe(true);
		expect(new Set(letters.map((ch) => pickTypingSoundAudio(p, ch))).size).toBeGreaterThan(1);
	});

	it('honours a pitch range given the wrong way round', () => {
		const p = profile({ minPitch: 2, maxPitch: 0.5 });
		const pitches = Array.from('abcdefghijklmnopqrstuvwxyz').map((ch) => pickTypingSoundPitch(p, ch));
		for (const pitch of pitches) {
			expect(pitch).toBeGreaterThanOrEqual(0.5);
			expect(pitch).toBeLessThanOrEqual(2);
		}
		expect(Math.max(...pitches) - Math.min(...pitches)).toBeGreaterThan(0.5);
		expect(pickTypingSoundPitch(profile({ minPitch: 1.5, maxPitch: 1.5 }), 'x')).toBe(1.5);
	});
});

describe('normalizeDialogueSoundProfile', () => {
	it('fills and bounds every field', () => {
		const n = normalizeDialogueSoundProfile({
			id: 'p',
			minPitch: -3,
			maxPitch: NaN,
			characterInterval: 0,
			volume: 7,
			audioIds: ['x', '', 'y']
		} as Partial<DialogueSoundProfile>);
		expect(n).toEqual({
			id: 'p',
			name: '',
			key: '',
			audioIds: ['x', 'y'],
			characterInterval: 1,
			minPitch: 0.01,
			maxPitch: 0.01,
			volume: 1,
			stopPreviousSource: false,
			skipSilentSpaces: true,
			skipSilentNewLines: true,
			silentCharacters: '. , ! ? ; :'
		});
		expect(normalizeDialogueSoundProfile({ volume: -1, audioIds: 'x' } as never)).toMatchObject({
			volume: 0,
			audioIds: []
		});
	});
});

describe('newDialogueSoundProfile', () => {
	it('numbers the name and key after the list and takes an unused id', () => {
		const existing = [createDialogueSoundProfile('dialogue-sound-aaaaaaaa')];
		const made = newDialogueSoundProfile(existing);
		expect(made).toMatchObject({
			name: 'Sound Profile 2',
			key: 'sound_2',
			audioIds: [],
			characterInterval: 1
		});
		expect(made.id).toMatch(/^dialogue-sound-[0-9a-z]{8}$/);
		expect(made.id).not.toBe(existing[0].id);
	});

	it.each([
		{ what: 'after the first of two was deleted', keys: ['sound_2'], want: 3 },
		{ what: 'after the middle one of three was deleted', keys: ['sound_1', 'sound_3'], want: 4 },
		{ what: 'when the next key was typed by hand', keys: ['sound_1', 'sound_3', 'x'], want: 4 },
		{ what: 'when nothing was deleted', keys: ['sound_1'], want: 2 }
	])('takes a key no profile of the list has $what', ({ keys, want }) => {
		const existing = keys.map((key, i) => createDialogueSoundProfile(`p${i}`, `Sound ${i}`, key));
		expect(newDialogueSoundProfile(existing)).toMatchObject({
			name: `Sound Profile ${want}`,
			key: `sound_${want}`
		});
	});
});
