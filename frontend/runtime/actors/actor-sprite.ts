import Phaser from 'phaser';
import { fallbackAnimationSet, type AnimationSet } from '$model/story';
import { setActorAnimations, type ActorBodyState } from './actor-animations';

/** A body's size and place inside a frame, in pixels of the frame. */
export interface BodyBox {
	x: number;
	y: number;
	w: number;
	h: number;
}

const turns: Record<string, { x: number; y: number }> = {
	left: { x: -90, y: 0 },
	right: { x: 90, y: 0 },
	up: { x: 0, y: -90 },
	down: { x: 0, y: 90 }
};

/**
 * A moving character of a map: an arcade-physics sprite that shows its walk or idle animation
 * from its velocity and sorts itself by its bottom edge.
 */
export class ActorSprite extends Phaser.Physics.Arcade.Sprite {
	updateBody: (state: ActorBodyState) => void;
	animationSet: AnimationSet;
	/** True while a one-shot animation plays. */
	playingAnimation = false;
	/** A pending turn: shown by the next `update` without moving. */
	direction: { x: number; y: number } | null = null;
	declare body: Phaser.Physics.Arcade.Body;
	/**
	 * The body's top-left from the sprite's position, in world pixels. Kept while the frames change
	 * size: the body stays where it was placed whatever animation or texture is shown.
	 */
	private bodyAnchor: { x: number; y: number } | null = null;

	constructor(scene: Phaser.Scene, x: number, y: number, animationSet?: AnimationSet | null) {
		super(scene, x, y, '');
		scene.add.existing(this);
		scene.physics.add.existing(this);
		this.setDepth(0);
		this.animationSet = animationSet ?? { ...fallbackAnimationSet };
		this.updateBody = setActorAnimations(this, this.animationSet).updateBody;
		// Without a box of its own: a square as wide as the first frame, in the frame's middle.
		const { width, height } = this.frameSize();
		this.placeBody({ x: 0, y: (height - width) / 2, w: width, h: width }, { width, height });
	}

	/** The size of the frame shown now. */
	frameSize(): { width: number; height: number } {
		return { width: this.frame?.realWidth ?? this.width, height: this.frame?.realHeight ?? this.height };
	}

	/**
	 * Makes the body w x h at (x, y) of a frame of the given size, as that frame is drawn at the
	 * sprite's position. The body keeps that place when later frames are of other sizes.
	 */
	placeBody(box: BodyBox, frame: { width: number; height: number }): void {
		this.body.setSize(box.w, box.h, false);
		this.bodyAnchor = { x: box.x - this.originX * frame.width, y: box.y - this.originY * frame.height };
		this.anchorBody();
		this.body.updateFromGameObject();
	}

	/** The body's offset from the shown frame's top-left that keeps it on its anchor. */
	private anchorBody(): void {
		if (!this.body || !this.bodyAnchor) return;
		this.body.setOffset(this.bodyAnchor.x + this.displayOriginX, this.bodyAnchor.y + this.displayOriginY);
	}

	/** Called whenever the frame (and with it the size) changes: the body stays on its anchor. */
	updateDisplayOrigin(): this {
		super.updateDisplayOrigin();
		this.anchorBody();
		return this;
	}

	update(): void {
		const bottom = this.getBottomCenter().y;
		const depth = typeof bottom === 'number' && !Number.isNaN(bottom) ? bottom : 0;
		this.setDepth(depth);
		if (this.playingAnimation) return;
		const velocity = this.direction ?? { x: this.body?.velocity.x ?? 0, y: this.body?.velocity.y ?? 0 };
		this.direction = null;
		this.updateBody({ velocity, depth });
	}

	/**
	 * Plays an animation once, then goes back to walking or standing. Resolves when it completes,
	 * and also when it is cut short (stopped, or the sprite destroyed), so an action waiting on it
	 * always ends.
	 */
	playAnimation(animationId: string): Promise<void> {
		const animation = this.scene.anims.get(animationId);
		if (!animation || animation.frames.length === 0) {
			console.warn(`[actors] No animation ${animationId} to play`);
			return Promise.resolve();
		}
		const previous = this.anims.currentAnim;
		this.playingAnimation = true;
		return new Promise((resolve) => {
			const events = [
				Phaser.Animations.Events.ANIMATION_COMPLETE,
				Phaser.Animations.Events.ANIMATION_STOP,
				Phaser.GameObjects.Events.DESTROY
			];
			const finish = () => {
				for (const event of events) this.off(event, finish);
				this.playingAnimation = false;
				// A destroyed sprite has no animation state any more.
				if (this.anims) this.anims.currentAnim = previous;
				resolve();
			};
			this.once(Phaser.Animations.Events.ANIMATION_COMPLETE, finish);
			this.once(Phaser.GameObjects.Events.DESTROY, finish);
			this.play({ key: animationId, repeat: 0 });
			// Starting it stops the animation that was playing: only a later stop cuts this one short.
			this.once(Phaser.Animations.Events.ANIMATION_STOP, finish);
		});
	}

	/** Turns the actor "left", "right", "up" or "down" on the next `update`; anything else: none. */
	setDirection(direction: string): void {
		this.direction = turns[direction] ?? { x: 0, y: 0 };
	}

	getBody(): Phaser.Physics.Arcade.Body {
		return this.body;
	}
}
