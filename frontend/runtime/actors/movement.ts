// Movement rules of the player and the NPCs, apart from the game framework.

/** Fits a collision box into a body of the given size: {x, y, w, h} of the body in the sprite. */
export function fitCollisionBox(
	box: { x: number; y: number; width: number; height: number },
	bodyWidth: number,
	bodyHeight: number
): { x: number; y: number; w: number; h: number } {
	const w = Math.min(box.width, bodyWidth);
	const h = Math.min(box.height, bodyHeight);
	const clamp = (value: number, max: number) => Math.min(Math.max(value, 0), Math.max(max, 0));
	return { x: clamp(box.x, bodyWidth - w), y: clamp(box.y, bodyHeight - h), w, h };
}

/** The direction of the movement input, of length 1 (or 0 without input). */
export function movementInput(input: { up: boolean; down: boolean; left: boolean; right: boolean }): {
	x: number;
	y: number;
} {
	const dx = (input.right ? 1 : 0) - (input.left ? 1 : 0);
	const dy = (input.down ? 1 : 0) - (input.up ? 1 : 0);
	const length = Math.hypot(dx, dy);
	return length === 0 ? { x: 0, y: 0 } : { x: dx / length, y: dy / length };
}

/**
 * How far a walker gets in one frame of `deltaMs` at `speed` px/s. A frame counts as at least one
 * physics step (1/60 s), since the body moves by whole steps.
 */
export function frameTravel(speed: number, deltaMs: number): number {
	const ms = Number.isFinite(deltaMs) && deltaMs > 1000 / 60 ? deltaMs : 1000 / 60;
	return (speed * ms) / 1000;
}

/**
 * Whether a walker `distance` px from its waypoint reaches it in this frame: when it is within the
 * stopping distance, or when its next step would carry it past the point. It is then placed on
 * the point, so a fast walker never overshoots and walks back.
 */
export function waypointReached(
	distance: number,
	speed: number,
	deltaMs: number,
	stoppingDistance: number
): boolean {
	return distance <= Math.max(stoppingDistance, frameTravel(speed, deltaMs));
}
