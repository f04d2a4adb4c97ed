/**
 * The update modal's bar glides towards the download percent instead of jumping: its speed
 * eases towards a desired speed and it never passes the target.
 */
export interface BarMotion {
	/** Percent shown. */
	position: number;
	/** Percent per second. */
	speed: number;
}

const maxSpeed = 26;
const speedGain = 5;
const acceleration = 90;
const maxFrameSeconds = 0.05;

/** One animation frame; `seconds` is the time since the previous frame. Returns whether to go on. */
export function stepBar(motion: BarMotion, percent: number | null, seconds: number): boolean {
	const target = percent ?? 0;
	const dt = Math.min(Math.max(seconds, 0), maxFrameSeconds);
	const diff = target - motion.position;
	const direction = Math.sign(diff);
	const desired = direction * Math.min(maxSpeed, Math.abs(diff) * speedGain);
	const change = desired - motion.speed;
	const limit = acceleration * dt;
	motion.speed += Math.max(-limit, Math.min(limit, change));
	motion.position += motion.speed * dt;
	const remaining = target - motion.position;
	if (direction !== 0 && Math.sign(remaining) !== direction) {
		motion.position = target;
		motion.speed = 0;
	} else if (Math.abs(remaining) < 0.05 && Math.abs(motion.speed) < 0.5) {
		motion.position = target;
		motion.speed = 0;
	}
	return !(Math.abs(target - motion.position) < 0.05 && Math.abs(motion.speed) < 0.1);
}

export function formatMegabytes(bytes: number): string {
	return (bytes / 1048576).toFixed(1);
}
