/**
 * Pausing, resuming and the sound volume of the page's running game (the in-game menu uses them).
 */
import { gameVolume } from '../game-volume';
import { runningGame } from '../start-game';

export { gameVolume };

function clampVolume(value: number): number {
	if (!Number.isFinite(value)) return 1;
	return Math.min(1, Math.max(0, value));
}

/** Pauses the running game and all its sounds. */
export function pauseGame(): void {
	const game = runningGame();
	if (!game) return;
	try {
		game.pause();
		game.sound?.pauseAll();
	} catch (error) {
		console.warn('[game] Could not pause the game', error);
	}
}

/** Resumes the running game and its sounds. */
export function resumeGame(): void {
	const game = runningGame();
	if (!game) return;
	try {
		game.resume();
		game.sound?.resumeAll();
	} catch (error) {
		console.warn('[game] Could not resume the game', error);
	}
}

/** Clamps `value` to 0..1 and makes it the game's global sound volume. */
export function setGameVolume(value: number): void {
	const volume = clampVolume(value);
	gameVolume.set(volume);
	const game = runningGame();
	if (game?.sound) game.sound.volume = volume;
}
