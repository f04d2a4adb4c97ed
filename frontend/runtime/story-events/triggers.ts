/**
 * The invisible objects that start story events: an interact trigger plays its event when the
 * player presses the interact key inside it, a touch trigger when the player walks into it (once
 * per entry). Both may follow an NPC.
 */
import Phaser from 'phaser';
import { playerInteractEvent } from '../actors/joystick';
import { boundsInRange, triggerExtent, type Bounds, type TriggerArea } from './trigger-area';

/** Plays the trigger's event; resolves when it has finished or was stopped. */
export type PlayTriggerActions = () => Promise<unknown>;

/** What a trigger needs of its map scene. */
export type TriggerScene = Phaser.Scene & {
	player?: unknown;
	touchTriggers: { update(): void }[];
};

/** An NPC a trigger follows. */
export interface FollowedNpc {
	x: number;
	y: number;
	active: boolean;
	isChasing?: boolean;
}

type BoundedPlayer = { getBounds(output?: Phaser.Geom.Rectangle): Bounds };

/** The touch trigger's wait between the entry and the start of its event. */
export const touchDelayMs = 100;

// One rectangle for every range test: the player's bounds are read into it, never kept.
const playerBounds = new Phaser.Geom.Rectangle();

export abstract class StoryEventTrigger extends Phaser.GameObjects.Rectangle {
	declare scene: TriggerScene;
	player: unknown;
	playActions: PlayTriggerActions;
	playingActions = false;
	radius: number;
	useCircleRange: boolean;
	followNPC: FollowedNpc | null = null;
	/** Detaches the follow step; set by whoever hooked one up. */
	unfollow: (() => void) | null = null;
	private readonly onSceneShutdown = () => this.destroy();

	constructor(scene: TriggerScene, playActions: PlayTriggerActions, area: TriggerArea) {
		const width = triggerExtent(area.width, 1);
		const height = triggerExtent(area.height, 1);
		super(scene, area.x, area.y, width, height);
		this.setOrigin(0.5, 0.5);
		this.setVisible(false);
		this.player = scene.player;
		this.playActions = playActions;
		const hasRadius = typeof area.radius === 'number' && !Number.isNaN(area.radius);
		this.radius = hasRadius ? Math.max(1, area.radius as number) : Math.max(width, height) / 2;
		this.useCircleRange = hasRadius;
		scene.add.existing(this);
		// No physics body: nothing collides with a trigger, its range is read from the bounds, and a
		// body in the world's tree would be taken out and put back every frame it follows an NPC.
		scene.events.once(Phaser.Scenes.Events.SHUTDOWN, this.onSceneShutdown);
	}

	/** Whether the player's bounds reach the trigger's rectangle (or circle). */
	inRange(): boolean {
		const player = this.player as Partial<BoundedPlayer> | null | undefined;
		if (!player || typeof player.getBounds !== 'function' || !this.active) return false;
		const bounds = player.getBounds(playerBounds);
		return boundsInRange(bounds, this);
	}

	/** Moves the trigger to a point. */
	moveTo(x: number, y: number): void {
		if (this.x !== x || this.y !== y) this.setPosition(x, y);
	}

	/** True while the NPC it follows chases the player: the trigger holds still then. */
	protected followedNpcChases(): boolean {
		return !!this.followNPC?.isChasing;
	}

	/** Plays the event once, keeping a second play out until it has finished. */
	protected async playOnce(): Promise<void> {
		this.playingActions = true;
		try {
			await this.playActions();
		} catch (error) {
			console.warn('[story-events] A triggered event failed', error);
		} finally {
			this.playingActions = false;
		}
	}

	destroy(fromScene?: boolean): void {
		if (!this.scene) return;
		this.scene.events.off(Phaser.Scenes.Events.SHUTDOWN, this.onSceneShutdown);
		this.unfollow?.();
		this.unfollow = null;
		this.followNPC = null;
		this.detach();
		super.destroy(fromScene);
	}

	/** Takes the trigger out of what drives it (the interact event, the frame updates). */
	protected abstract detach(): void;
}

/** Plays its event when the player presses the interact key in range. */
export class InteractTrigger extends StoryEventTrigger {
	private readonly gameEvents: Phaser.Events.EventEmitter;

	constructor(scene: TriggerScene, playActions: PlayTriggerActions, area: TriggerArea) {
		super(scene, playActions, area);
		this.gameEvents = scene.game.events;
		this.gameEvents.on(playerInteractEvent, this.handleInteract, this);
	}

	setTarget(player: unknown): this {
		this.player = player;
		return this;
	}

	/** The answer to "player-interact". A trigger of a map that is not shown ignores the key. */
	handleInteract(): void {
		if (this.followedNpcChases() || this.playingActions) return;
		if (!this.scene?.sys.isActive()) return;
		if (this.inRange()) void this.playOnce();
	}

	protected detach(): void {
		this.gameEvents.off(playerInteractEvent, this.handleInteract, this);
	}
}

/** Plays its event when the player enters it; again only after the player has left and come back. */
export class TouchTrigger extends StoryEventTrigger {
	isColliding = false;
	/** A touch counted but not yet started (the short wait before the event). */
	private startTimer: Phaser.Time.TimerEvent | null = null;

	constructor(scene: TriggerScene, playActions: PlayTriggerActions, area: TriggerArea) {
		super(scene, playActions, area);
		scene.touchTriggers.push(this);
	}

	/** Called by the scene every frame. */
	update(): void {
		const inside = this.inRange();
		if (inside && !this.isColliding && !this.playingActions) {
			this.isColliding = true;
			this.triggerTouch();
		} else if (!inside && this.isColliding && !this.playingActions) {
			this.onCollisionExit();
			this.isColliding = false;
		}
	}

	onCollisionEnter(): void {}

	onCollisionExit(): void {}

	/**
	 * Starts the event after a short wait. The trigger counts as playing from the touch on, so
	 * leaving and entering again during the wait does not start a second play.
	 */
	triggerTouch(): void {
		if (this.followedNpcChases() || this.playingActions) return;
		this.onCollisionEnter();
		this.playingActions = true;
		this.startTimer = this.scene.time.delayedCall(touchDelayMs, () => {
			this.startTimer = null;
			if (!this.scene) return;
			void this.playOnce();
		});
	}

	protected detach(): void {
		this.startTimer?.remove(false);
		this.startTimer = null;
		const list = this.scene.touchTriggers;
		const index = list.indexOf(this);
		if (index >= 0) list.splice(index, 1);
	}
}
