/**
 * Counts the time a toast has been visible, frame by frame, and stops counting while paused
 * (the pointer is over the toast, or the keyboard focus is inside it). Each reason pauses on its
 * own: the count goes on only when every reason has resumed, from where it stopped.
 */
export type PauseReason = 'pointer' | 'focus';

export class ToastClock {
	#elapsed = 0;
	#last: number | null = null;
	readonly #pausedBy = new Set<PauseReason>();

	constructor(readonly duration: number) {}

	get elapsed(): number {
		return this.#elapsed;
	}

	/** Feeds one animation-frame time stamp; answers true once the duration is used up. */
	tick(now: number): boolean {
		if (this.#pausedBy.size === 0 && this.#last !== null) this.#elapsed += Math.max(0, now - this.#last);
		this.#last = now;
		return this.#elapsed >= this.duration;
	}

	pause(reason: PauseReason = 'pointer'): void {
		this.#pausedBy.add(reason);
	}

	resume(reason: PauseReason = 'pointer'): void {
		this.#pausedBy.delete(reason);
	}
}

export interface FrameScheduler {
	request(callback: (now: number) => void): number;
	cancel(handle: number): void;
}

export const animationFrames: FrameScheduler = {
	request: (callback) => requestAnimationFrame(callback),
	cancel: (handle) => cancelAnimationFrame(handle)
};

/** Runs `clock` on animation frames and calls `onExpired` once; the returned function stops it. */
export function runToastClock(
	clock: ToastClock,
	onExpired: () => void,
	frames = animationFrames
): () => void {
	let handle = 0;
	let stopped = false;
	const step = (now: number) => {
		if (stopped) return;
		if (clock.tick(now)) {
			stopped = true;
			onExpired();
			return;
		}
		handle = frames.request(step);
	};
	handle = frames.request(step);
	return () => {
		stopped = true;
		frames.cancel(handle);
	};
}
