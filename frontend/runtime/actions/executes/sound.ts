/** How Play sound, Set background music and Stop music play. */
import type { ActionExecute } from '../execute-seams';
import { booleanOr, stringOrNone } from './shared';

/** What Play sound needs of a sound of the game's sound manager. */
export interface PlayableSound {
	key: string;
	loop?: boolean;
	play(): unknown;
	once(event: string, handler: () => void): unknown;
	off(event: string, handler: () => void): unknown;
	destroy?(): void;
}

/** What Play sound needs of the scene's sound manager (sounds keyed by audio asset id). */
export interface SoundHost {
	get(key: string): PlayableSound | null | undefined;
	add(key: string): PlayableSound;
}

function addSound(sounds: SoundHost, key: string): PlayableSound | null {
	try {
		return sounds.add(key) ?? null;
	} catch (error) {
		console.warn('[actions] No sound loaded for', key, error);
		return null;
	}
}

/**
 * The sound to play: the scene's existing sound with that key, else a new one. A sound that loops
 * (the background music) would never complete and must not be restarted, so the effect gets a
 * fresh instance of its own, removed again when it is over.
 */
function soundToPlay(
	sounds: SoundHost,
	key: string,
	music: unknown
): { sound: PlayableSound; fresh: boolean } | null {
	const existing = sounds.get(key);
	if (existing && !existing.loop && existing !== music) return { sound: existing, fresh: false };
	const sound = addSound(sounds, key);
	return sound ? { sound, fresh: !!existing } : null;
}

export const playSound: ActionExecute = (action, { scene, game, endAction }) => {
	const audioId = stringOrNone(action.audioId);
	const sounds = (scene as unknown as { sound?: SoundHost } | undefined)?.sound;
	if (!audioId || !sounds) {
		endAction({});
		return;
	}
	const found = soundToPlay(sounds, audioId, game?.musicManager?.activeBgMusic);
	if (!found) {
		endAction({});
		return;
	}
	const { sound, fresh } = found;
	const done = () => {
		sound.off('complete', done);
		sound.off('stop', done);
		if (fresh) sound.destroy?.();
		endAction({});
	};
	if (!booleanOr(action.waitForCompletion, true)) {
		endAction({});
		if (fresh) {
			sound.once('complete', () => sound.destroy?.());
			sound.once('stop', () => sound.destroy?.());
		}
		sound.play();
		return;
	}
	sound.once('complete', done);
	sound.once('stop', done);
	sound.play();
};

export const setBackgroundMusic: ActionExecute = (action, { game, endAction }) => {
	const audioId = stringOrNone(action.audioId);
	try {
		if (audioId) game?.musicManager?.setBgMusic({ audioId });
	} finally {
		endAction({});
	}
};

export const stopBackgroundMusic: ActionExecute = (_action, { game, endAction }) => {
	try {
		game?.musicManager?.stopBgMusic();
	} finally {
		endAction({});
	}
};
