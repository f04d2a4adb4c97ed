// Movement rules of the player, apart from the game framework.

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
