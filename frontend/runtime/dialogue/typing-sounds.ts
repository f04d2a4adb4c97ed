/**
 * Typing sounds: which typed characters sound, and which sound and pitch each one gets.
 *
 * The choice is a hash of the profile id and the character, so a letter always sounds the same for
 * one speaker. Plain TypeScript; playing the sounds is the playback's job.
 */
import { createDialogueSoundProfile, generateId, toKey, type DialogueSoundProfile } from '$model';

export { createDialogueSoundProfile };

/** One character typed every this many milliseconds. */
export const typingIntervalMs = 24;

/** Characters that never sound by default (the spaces only separate them). */
export const defaultSilentCharacters = '. , ! ? ; :';

/** The line the profile editor's preview types. */
export const typingSoundSampleText = 'This is a sample dialogue line for testing typing sounds.';

/** A profile with every field present and in range. */
export type NormalizedDialogueSoundProfile = DialogueSoundProfile;

export interface TypingSound {
	audioId: string;
	pitch: number;
	character: string;
}

export interface TypingSoundPlayer {
	profile: NormalizedDialogueSoundProfile;
	/** The sound for a typed character, or null when it stays silent. */
	processCharacter(character: string): TypingSound | null;
	/** Sets the count of sounding characters typed so far (resuming keeps the rhythm). */
	reset(count?: number): void;
}

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

export function normalizeDialogueSoundProfile(
	profile: Partial<DialogueSoundProfile> | null | undefined
): NormalizedDialogueSoundProfile {
	const p = profile ?? {};
	const min0 = finite(p.minPitch) ? p.minPitch : 1;
	const max0 = finite(p.maxPitch) ? p.maxPitch : min0;
	const minPitch = Math.max(0.01, Math.min(min0, max0));
	const maxPitch = Math.max(minPitch, Math.max(min0, max0));
	const interval = finite(p.characterInterval) && p.characterInterval !== 0 ? p.characterInterval : 1;
	const volume = finite(p.volume) ? p.volume : 1;
	return {
		id: String(p.id ?? ''),
		name: String(p.name ?? ''),
		key: String(p.key ?? ''),
		audioIds: Array.isArray(p.audioIds)
			? p.audioIds.filter((id): id is string => typeof id === 'string' && id !== '')
			: [],
		characterInterval: Math.max(1, Math.floor(interval)),
		minPitch,
		maxPitch,
		volume: Math.min(1, Math.max(0, volume)),
		stopPreviousSource: typeof p.stopPreviousSource === 'boolean' ? p.stopPreviousSource : false,
		skipSilentSpaces: typeof p.skipSilentSpaces === 'boolean' ? p.skipSilentSpaces : true,
		skipSilentNewLines: typeof p.skipSilentNewLines === 'boolean' ? p.skipSilentNewLines : true,
		silentCharacters: typeof p.silentCharacters === 'string' ? p.silentCharacters : defaultSilentCharacters
	};
}

/**
 * 32-bit FNV-1a over the text's code points (for ASCII the same as over its bytes); unsigned.
 */
export function fnv1a32(text: string): number {
	let hash = 2166136261;
	for (const character of text) {
		hash ^= character.codePointAt(0)!;
		hash = Math.imul(hash, 16777619) >>> 0;
	}
	return hash >>> 0;
}

export function isSoundingCharacter(character: string, profile: Partial<DialogueSoundProfile>): boolean {
	if (character === '') return false;
	if (character === ' ' && profile.skipSilentSpaces !== false) return false;
	if ((character === '\n' || character === '\r') && profile.skipSilentNewLines !== false) return false;
	const silent =
		typeof profile.silentCharacters === 'string' ? profile.silentCharacters : defaultSilentCharacters;
	for (const s of silent) if (s !== ' ' && s === character) return false;
	return true;
}

/** How many code points of the text sound. */
export function countSoundingCharacters(profile: Partial<DialogueSoundProfile>, text: string): number {
	let count = 0;
	for (const character of text) if (isSoundingCharacter(character, profile)) count++;
	return count;
}

export function pickTypingSoundAudio(
	profile: Partial<DialogueSoundProfile>,
	character: string
): string | null {
	const p = normalizeDialogueSoundProfile(profile);
	if (p.audioIds.length === 0) return null;
	return p.audioIds[fnv1a32(`${p.id}:${character}:audio`) % p.audioIds.length];
}

export function pickTypingSoundPitch(profile: Partial<DialogueSoundProfile>, character: string): number {
	const p = normalizeDialogueSoundProfile(profile);
	if (p.minPitch === p.maxPitch) return p.minPitch;
	return p.minPitch + ((p.maxPitch - p.minPitch) * fnv1a32(`${p.id}:${character}:pitch`)) / 4294967295;
}

/** Sounds the 1st, (interval + 1)th, (2 interval + 1)th ... sounding character. */
export function createTypingSoundPlayer(profile: Partial<DialogueSoundProfile>): TypingSoundPlayer {
	const p = normalizeDialogueSoundProfile(profile);
	let counter = 0;
	return {
		profile: p,
		processCharacter(character) {
			if (!isSoundingCharacter(character, p)) return null;
			counter += 1;
			if ((counter - 1) % p.characterInterval !== 0) return null;
			const audioId = pickTypingSoundAudio(p, character);
			if (!audioId) return null;
			return { audioId, pitch: pickTypingSoundPitch(p, character), character };
		},
		reset(count = 0) {
			counter = count;
		}
	};
}

/**
 * A new profile for a list: a fresh "dialogue-sound-…" id and the next "Sound Profile <n>" (n from
 * the list's length plus one, counting on while a profile of the list has the key "sound_<n>", so
 * that after a delete the new profile never shares a key with an older one).
 */
export function newDialogueSoundProfile(
	existing: readonly { id?: string; key?: string }[]
): DialogueSoundProfile {
	const used = new Set(existing.map((profile) => profile?.id ?? ''));
	let id: string;
	do {
		id = `dialogue-sound-${generateId('dialogue-sound').padEnd(8, '0')}`;
	} while (used.has(id));
	const keys = new Set(existing.map((profile) => profile?.key));
	let n = existing.length + 1;
	while (keys.has(toKey(`Sound ${n}`))) n++;
	return createDialogueSoundProfile(id, `Sound Profile ${n}`, toKey(`Sound ${n}`));
}
