/**
 * The map's collision rectangles: static physics rectangles that stop the player, drawn red and
 * half-transparent while collisions are shown (in the editor only). The map editor hooks its
 * move, resize and erase reactions to each one through the actor editor seam.
 */
import Phaser from 'phaser';
import type { MapCollision, StoryMap } from '$model';
import { actorEditorSeam } from '../actors/actor-seams';

/** Collision rectangles are drawn above everything. */
export const collisionRectangleDepth = 1000000;

/** The part of a map scene the rectangles use. */
export type CollisionScene = Phaser.Scene & {
	map: StoryMap;
	collisions: Phaser.GameObjects.GameObject[];
	player?: Phaser.GameObjects.GameObject;
};

export interface CollisionBounds {
	x: number;
	y: number;
	width: number;
	height: number;
}

export class CollisionRectangle extends Phaser.GameObjects.Rectangle {
	declare scene: CollisionScene;
	declare body: Phaser.Physics.Arcade.StaticBody;
	readonly inGameId: string;
	/** Last applied value of the collision visibility. */
	lastEffectiveVisibility: boolean | null = null;
	private detachEditing: () => void = () => {};
	private readonly syncVisibility = () => {
		const visible = actorEditorSeam.areCollisionsVisible();
		if (visible !== this.lastEffectiveVisibility) this.setVisible(visible);
		this.lastEffectiveVisibility = visible;
	};

	constructor(scene: CollisionScene, record: MapCollision) {
		super(scene, record.x, record.y, record.width, record.height, 0xff0000, 0.5);
		this.inGameId = record.inGameId;
		this.setOrigin(0, 0).setDepth(collisionRectangleDepth).setVisible(false);
		scene.add.existing(this);
		scene.physics.add.existing(this, true);
		this.updateResizeHandlePositions();
		if (scene.player) scene.physics.add.collider(scene.player, this);
		scene.collisions.push(this);
		scene.events.on(Phaser.Scenes.Events.UPDATE, this.syncVisibility);
		this.syncVisibility();
		this.detachEditing = actorEditorSeam.attachCollisionEditing?.(this) ?? (() => {});
	}

	get bounds(): CollisionBounds {
		return { x: this.x, y: this.y, width: this.width, height: this.height };
	}

	/** Moves and sizes the rectangle with its body. */
	setBounds(bounds: CollisionBounds): this {
		this.setPosition(bounds.x, bounds.y);
		this.setSize(bounds.width, bounds.height);
		// The hit area follows the size, so the pointer reactions cover the new area.
		if (this.input?.hitArea instanceof Phaser.Geom.Rectangle)
			this.input.hitArea.setSize(bounds.width, bounds.height);
		this.updateResizeHandlePositions();
		this.emit('bounds-changed');
		return this;
	}

	/** Gives the physics body the rectangle's current place and size. */
	updateResizeHandlePositions(): void {
		const body = this.body;
		if (!body) return;
		body.setSize(this.width, this.height, false);
		body.setOffset(0, 0);
		body.updateFromGameObject();
	}

	destroy(fromScene?: boolean): void {
		const scene = this.scene;
		this.detachEditing();
		this.detachEditing = () => {};
		if (scene) {
			scene.events?.off(Phaser.Scenes.Events.UPDATE, this.syncVisibility);
			const index = scene.collisions?.indexOf(this) ?? -1;
			if (index >= 0) scene.collisions.splice(index, 1);
		}
		super.destroy(fromScene);
	}
}

/** A rectangle for every collision record of the scene's map. */
export function spawnMapCollisions(scene: CollisionScene): void {
	for (const record of scene.map?.mapCollisions ?? []) {
		if (!record || !(record.width > 0) || !(record.height > 0)) continue;
		new CollisionRectangle(scene, record);
	}
}
