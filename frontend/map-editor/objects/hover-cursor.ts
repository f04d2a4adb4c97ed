/**
 * Hover-cursor shares: objects that set the canvas cursor because the pointer is over them. The
 * cursor goes back to "default" only when the last share is given back, so overlapping objects do
 * not reset each other's cursor.
 */
const owners = new WeakMap<object, number>();

export function acquireHoverCursor(scene: object): void {
	owners.set(scene, (owners.get(scene) ?? 0) + 1);
}

/** Takes one share away (never below 0); true when none is left. */
export function releaseHoverCursor(scene: object): boolean {
	const left = Math.max(0, (owners.get(scene) ?? 0) - 1);
	owners.set(scene, left);
	return left === 0;
}

export function hoverCursorOwners(scene: object): number {
	return owners.get(scene) ?? 0;
}
