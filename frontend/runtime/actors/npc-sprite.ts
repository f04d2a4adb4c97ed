import Phaser from 'phaser';
import type { AnimationSet } from '$model/story';
import { ActorSprite } from './actor-sprite';
import { frameTravel, waypointReached } from './movement';

export interface Point {
	x: number;
	y: number;
}

/** The part of a map scene an NPC chases. */
type NpcScene = Phaser.Scene & { player?: Phaser.GameObjects.Components.Transform };

export interface PatrolOptions {
	/** Start again at the first waypoint after the last (default true). */
	repeat?: boolean;
	/** Called once when the patrol ends, is stopped or is replaced. */
	onComplete?: () => void;
}

/** An NPC's speed at creation, in pixels per second. */
export const defaultNpcSpeed = 70;

/**
 * A non-player character. It has no colliders: it passes through map objects, collision
 * rectangles and the player. Actions make it walk, chase the player or patrol a path.
 */
export class NpcSprite extends ActorSprite {
	inGameCharacterId: string;
	/** Pixels per second; a value that is not a positive number moves it at the default speed. */
	speed = defaultNpcSpeed;
	/** How near a waypoint counts as reached, in pixels. */
	stoppingDistance = 2;
	chaseUpdateFn: ((time?: number, delta?: number) => void) | null = null;
	isChasing = false;
	patrolUpdateFn: ((time?: number, delta?: number) => void) | null = null;
	patrolPath: Point[] | null = null;
	patrolIndex = 0;
	patrolOnComplete: (() => void) | null = null;

	constructor(
		scene: Phaser.Scene,
		x: number,
		y: number,
		inGameCharacterId: string,
		animationSet?: AnimationSet | null
	) {
		super(scene, x, y, animationSet);
		this.inGameCharacterId = inGameCharacterId;
	}

	/** The speed it moves at: `speed` when that is a positive finite number. */
	movingSpeed(): number {
		return Number.isFinite(this.speed) && this.speed > 0 ? this.speed : defaultNpcSpeed;
	}

	private showVelocity(): void {
		if (!this.body) return;
		this.updateBody({ velocity: { x: this.body.velocity.x, y: this.body.velocity.y }, depth: this.depth });
	}

	/** Walks straight to a point; resolves standing exactly on it. */
	walkToPoint(point: Point): Promise<void> {
		const distance = Phaser.Math.Distance.Between(this.x, this.y, point.x, point.y);
		return new Promise((resolve) => {
			const arrive = () => {
				this.body?.stop();
				this.setPosition(point.x, point.y);
				resolve();
			};
			if (distance === 0) {
				arrive();
				return;
			}
			const speed = this.movingSpeed();
			this.scene.physics.moveTo(this, point.x, point.y, speed);
			this.scene.time.delayedCall((distance / speed) * 1000, arrive);
		});
	}

	/**
	 * Walks to each point in turn, settles on the last, waits 100 ms and calls the callback with
	 * an empty result. An empty path ends at once.
	 */
	async walkTo(points: Point[], callback?: (result: Record<string, never>) => void): Promise<void> {
		if (points.length === 0) {
			callback?.({});
			return;
		}
		for (const point of points) await this.walkToPoint(point);
		const last = points[points.length - 1];
		this.body?.reset(last.x, last.y);
		await new Promise<void>((resolve) => this.scene.time.delayedCall(100, resolve));
		callback?.({});
	}

	/** Follows the scene's player every frame until `stopChase`. */
	startChase(): void {
		this.stopChase();
		this.isChasing = true;
		const scene = this.scene as NpcScene;
		this.chaseUpdateFn = (_time?: number, delta?: number) => {
			const player = scene?.player;
			if (!this.scene || !this.body || !player) {
				this.stopChase();
				return;
			}
			const speed = this.movingSpeed();
			// Close enough to step onto the player this frame: it waits there instead of overshooting.
			const distance = Phaser.Math.Distance.Between(this.x, this.y, player.x, player.y);
			if (distance <= frameTravel(speed, delta ?? 0)) this.body.stop();
			else this.scene.physics.moveTo(this, player.x, player.y, speed);
			this.showVelocity();
		};
		scene.events.on(Phaser.Scenes.Events.UPDATE, this.chaseUpdateFn);
	}

	stopChase(): void {
		if (this.chaseUpdateFn) this.scene?.events.off(Phaser.Scenes.Events.UPDATE, this.chaseUpdateFn);
		this.chaseUpdateFn = null;
		this.body?.stop();
		this.isChasing = false;
	}

	/**
	 * Walks from waypoint to waypoint every frame. A chase and a running patrol stop first (the
	 * running patrol's completion is called). Without `repeat` the patrol ends after the last
	 * waypoint; an empty path ends at once.
	 */
	startPatrol(path: Point[], { repeat = true, onComplete }: PatrolOptions = {}): void {
		this.stopChase();
		this.stopPatrol();
		if (path.length === 0) {
			onComplete?.();
			return;
		}
		this.patrolPath = path;
		this.patrolIndex = 0;
		this.patrolOnComplete = onComplete ?? null;
		this.patrolUpdateFn = (_time?: number, delta?: number) => {
			const target = this.patrolPath?.[this.patrolIndex];
			if (!this.scene || !this.body || !target) {
				this.stopPatrol();
				return;
			}
			const speed = this.movingSpeed();
			const distance = Phaser.Math.Distance.Between(this.x, this.y, target.x, target.y);
			// A waypoint the next step would pass is reached now: at any speed it is stood on, never
			// overshot and walked back to.
			if (!waypointReached(distance, speed, delta ?? 0, this.stoppingDistance)) {
				this.scene.physics.moveTo(this, target.x, target.y, speed);
			} else {
				this.body.reset(target.x, target.y);
				this.patrolIndex++;
				if (this.patrolIndex >= this.patrolPath!.length) {
					if (!repeat) {
						this.stopPatrol();
						this.showVelocity();
						return;
					}
					this.patrolIndex = 0;
				}
			}
			this.showVelocity();
		};
		this.scene.events.on(Phaser.Scenes.Events.UPDATE, this.patrolUpdateFn);
	}

	/** Ends the patrol and calls its completion once. */
	stopPatrol(): void {
		if (this.patrolUpdateFn) this.scene?.events.off(Phaser.Scenes.Events.UPDATE, this.patrolUpdateFn);
		this.patrolUpdateFn = null;
		this.body?.stop();
		this.patrolPath = null;
		const complete = this.patrolOnComplete;
		this.patrolOnComplete = null;
		complete?.();
	}

	destroy(fromScene?: boolean): void {
		this.stopChase();
		this.stopPatrol();
		super.destroy(fromScene);
	}
}
