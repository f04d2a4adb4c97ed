import type Phaser from 'phaser';
import { actorEditorSeam } from './actor-seams';

/** Collision boxes are drawn above everything. */
export const collisionVisualDepth = 1000000;

/** A red, half-transparent rectangle over a physics body, hidden until collisions are shown. */
export function makeCollisionVisual(scene: Phaser.Scene): Phaser.GameObjects.Rectangle {
	return scene.add
		.rectangle(0, 0, 1, 1, 0xff0000, 0.5)
		.setOrigin(0, 0)
		.setDepth(collisionVisualDepth)
		.setVisible(false);
}

/** Puts the visual over the body. */
export function placeCollisionVisual(
	visual: Phaser.GameObjects.Rectangle,
	body: { x: number; y: number; width: number; height: number }
): void {
	visual.setPosition(body.x, body.y).setSize(body.width, body.height);
}

/** Shows the visual exactly while collisions are shown, touching it only on a change. */
export function syncCollisionVisibility(visual: Phaser.GameObjects.Rectangle, last: boolean | null): boolean {
	const visible = actorEditorSeam.areCollisionsVisible();
	if (visible !== last) visual.setVisible(visible);
	return visible;
}
