/** What background music needs of a sound. */
export interface MusicSound {
	key: string;
	play(config?: { loop?: boolean }): unknown;
	stop(): unknown;
}

/** What background music needs of the game: its sound manager. */
export interface MusicHost {
	sound: { get(key: string): MusicSound | null | undefined };
}

/** The game's background music: one looped sound at a time. */
export class MusicManager {
	/** The sound playing as background music, or null. */
	activeBgMusic: MusicSound | null = null;

	constructor(private readonly game: MusicHost) {}

	/**
	 * Stops the music that plays and loops the game's sound with the id from its start (also when
	 * it is the music already playing). Without such a sound nothing plays.
	 */
	setBgMusic({ audioId }: { audioId: string }): void {
		this.stopBgMusic();
		const sound = audioId ? (this.game.sound.get(audioId) ?? null) : null;
		if (!sound) {
			console.warn('[runtime] No sound loaded for background music', audioId);
			return;
		}
		sound.play({ loop: true });
		this.activeBgMusic = sound;
	}

	stopBgMusic(): void {
		const playing = this.activeBgMusic;
		this.activeBgMusic = null;
		playing?.stop();
	}

	/** The id of the background music, for a save record; null when none plays. */
	get activeBgMusicId(): string | null {
		return this.activeBgMusic?.key ?? null;
	}
}
