/**
 * A stand-in map scene for the dialogue and choices unit tests: a player that records whether it
 * may move, a sound manager that records the typing sounds it was asked to play, and a game that
 * can be paused and resumed as the in-game menu does.
 */
import type { DialogueScene, TypingSoundObject } from '../dialogue/playback';

export interface RecordedSound extends TypingSoundObject {
	key: string;
	volume: number;
	rate: number;
	stopped: boolean;
	destroyed: boolean;
	finish(): void;
}

export function recordingScene(knownAudio: string[] = []) {
	const sounds: RecordedSound[] = [];
	const player = {
		canMove: true,
		disablePlayerMovement() {
			player.canMove = false;
		},
		enablePlayerMovement() {
			player.canMove = true;
		}
	};
	const gameListeners: Record<string, (() => void)[]> = {};
	const game = {
		isPaused: false,
		events: {
			on(event: string, callback: () => void) {
				(gameListeners[event] ??= []).push(callback);
			},
			off(event: string, callback: () => void) {
				gameListeners[event] = (gameListeners[event] ?? []).filter((entry) => entry !== callback);
			}
		},
		pause() {
			game.isPaused = true;
			for (const callback of gameListeners.pause ?? []) callback();
		},
		resume() {
			game.isPaused = false;
			for (const callback of gameListeners.resume ?? []) callback();
		}
	};
	const scene: DialogueScene & { player: typeof player; game: typeof game } = {
		playingDialogue: false,
		player,
		game,
		cache: { audio: { exists: (key: string) => knownAudio.includes(key) } },
		sound: {
			add(key, { volume, rate }) {
				const handlers: Record<string, (() => void)[]> = {};
				const emit = (event: string) => {
					const list = handlers[event] ?? [];
					handlers[event] = [];
					for (const handler of list) handler();
				};
				const sound: RecordedSound = {
					key,
					volume,
					rate,
					stopped: false,
					destroyed: false,
					isPlaying: false,
					play() {
						sound.isPlaying = true;
					},
					stop() {
						sound.isPlaying = false;
						sound.stopped = true;
						emit('stop');
					},
					destroy() {
						sound.destroyed = true;
					},
					once(event, callback) {
						(handlers[event] ??= []).push(callback);
					},
					finish() {
						sound.isPlaying = false;
						emit('complete');
					}
				};
				sounds.push(sound);
				return sound;
			}
		}
	};
	return { scene, player, sounds, game };
}
