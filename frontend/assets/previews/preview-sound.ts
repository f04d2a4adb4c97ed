/** One preview sound at a time: a preview that starts playing stops the one playing before. */
let stopPlaying: (() => void) | null = null;

/** Takes the one sound for `stop`; the result gives it up (when still held). */
export function claimPreviewSound(stop: () => void): () => void {
	if (stopPlaying && stopPlaying !== stop) stopPlaying();
	stopPlaying = stop;
	return () => {
		if (stopPlaying === stop) stopPlaying = null;
	};
}
