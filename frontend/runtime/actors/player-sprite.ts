import Phaser from 'phaser';
import { isBuiltInAnimation, type PlayerDefinition } from '$model/story';
import { ActorSprite } from './actor-sprite';
import { makeCollisionVisual, placeCollisionVisual, syncCollisionVisibility } from './collision-visual';
import { joystick, playerInteractEvent, type JoystickState } from './joystick';
import { fitCollisionBox, movementInput } from './movement';

/** The part of a map scene the player reads. */
export type PlayerScene = Phaser.Scene & { playingDialogue?: boolean };

type Key = Phaser.Input.Keyboard.Key;

/**
 * The frame size of a character's own animations: the first frame of the first of its walks
 * (down, left, right, up), then of its listed animations, that the scene has. The built-in
 * animations do not count. Null when it has none.
 */
export function ownFrameSize(
	scene: Phaser.Scene,
	character: Pick<PlayerDefinition, 'animationSet' | 'animations'> | undefined
): { width: number; height: number } | null {
	const set = character?.animationSet ?? {};
	const listed = Array.isArray(character?.animations) ? character.animations : [];
	for (const id of [set.down, set.left, set.right, set.up, ...listed]) {
		if (typeof id !== 'string' || !id || isBuiltInAnimation(id) || !scene.anims.exists(id)) continue;
		const frame = scene.anims.get(id)?.frames[0]?.frame;
		if (frame) return { width: frame.realWidth, height: frame.realHeight };
	}
	return null;
}

/** The player: steered by the keys and the on-screen joystick; raises "player-interact". */
export class PlayerSprite extends ActorSprite {
	gameMap: PlayerScene;
	keyW: Key;
	keyA: Key;
	keyS: Key;
	keyD: Key;
	keyZ: Key;
	keyEnter: Key;
	cursors: Phaser.Types.Input.Keyboard.CursorKeys;
	suppressZKeyUpInteract = false;
	suppressEnterKeyUpInteract = false;
	joystick: JoystickState = { top: false, bottom: false, left: false, right: false };
	/** Pixels per second. */
	speed = 80;
	unsub: () => void;
	disableMoveInput = false;
	isScriptedMovement = false;
	collisionBoxVisual: Phaser.GameObjects.Rectangle | null = null;
	lastCollisionVisibility: boolean | null = null;
	collisionBoxOffset: { x: number; y: number; w: number; h: number } | null = null;
	private keyboard: Phaser.Input.Keyboard.KeyboardPlugin;

	constructor(
		scene: PlayerScene,
		player: Pick<PlayerDefinition, 'animationSet' | 'collisionBox' | 'animations'> | undefined
	) {
		super(scene, 0, 0, player?.animationSet);
		this.gameMap = scene;
		const box = player?.collisionBox;
		if (box && box.width > 0 && box.height > 0) {
			// The box is drawn on the first frame of the player's own animations (as its editor shows
			// it); without one, on the frame the player starts on.
			const frame = ownFrameSize(scene, player) ?? this.frameSize();
			const fit = fitCollisionBox(box, frame.width, frame.height);
			if (fit.w > 0 && fit.h > 0) {
				this.placeBody(fit, frame);
				this.collisionBoxOffset = fit;
				this.collisionBoxVisual = makeCollisionVisual(scene);
			}
		}
		const keyboard = scene.input.keyboard!;
		this.keyboard = keyboard;
		const codes = Phaser.Input.Keyboard.KeyCodes;
		this.keyW = keyboard.addKey(codes.W, false);
		this.keyA = keyboard.addKey(codes.A, false);
		this.keyS = keyboard.addKey(codes.S, false);
		this.keyD = keyboard.addKey(codes.D, false);
		this.keyZ = keyboard.addKey(codes.Z, false);
		this.keyEnter = keyboard.addKey(codes.ENTER, false);
		this.cursors = keyboard.createCursorKeys();
		// Nothing is prevented on the page until movement is enabled.
		keyboard.disableGlobalCapture();
		this.keyZ.on('down', this.onZDown, this);
		this.keyZ.on('up', this.onZUp, this);
		this.keyEnter.on('down', this.onEnterDown, this);
		this.keyEnter.on('up', this.onEnterUp, this);
		this.unsub = joystick.subscribe((value) => (this.joystick = value));
		// The store outlives every game: a subscription left behind would keep the whole destroyed
		// game alive after each restart.
		this.once(Phaser.GameObjects.Events.DESTROY, () => this.unsub());
	}

	private dialogueShown(): boolean {
		return this.gameMap.playingDialogue === true;
	}

	private sceneVisible(): boolean {
		return this.gameMap.sys.isVisible();
	}

	private onZDown(): void {
		if (this.sceneVisible() && this.dialogueShown()) this.suppressZKeyUpInteract = true;
	}

	private onZUp(): void {
		if (this.suppressZKeyUpInteract) this.suppressZKeyUpInteract = false;
		else this.emitInteractIfAllowed();
	}

	private onEnterDown(): void {
		if (this.sceneVisible() && this.dialogueShown()) this.suppressEnterKeyUpInteract = true;
	}

	private onEnterUp(): void {
		if (this.suppressEnterKeyUpInteract) this.suppressEnterKeyUpInteract = false;
		else this.emitInteractIfAllowed();
	}

	/** Emits "player-interact" when the scene is shown and no dialogue is. */
	emitInteractIfAllowed(): void {
		if (this.sceneVisible() && !this.dialogueShown()) this.gameMap.game.events.emit(playerInteractEvent);
	}

	update(): void {
		super.update();
		if (this.collisionBoxVisual) {
			placeCollisionVisual(this.collisionBoxVisual, this.body);
			this.lastCollisionVisibility = syncCollisionVisibility(
				this.collisionBoxVisual,
				this.lastCollisionVisibility
			);
		}
		if (this.isScriptedMovement) return;
		if (this.disableMoveInput || !this.sceneVisible()) {
			this.body.setVelocity(0, 0);
			return;
		}
		const c = this.cursors;
		const direction = movementInput({
			up: this.keyW.isDown || c.up.isDown || this.joystick.top,
			down: this.keyS.isDown || c.down.isDown || this.joystick.bottom,
			left: this.keyA.isDown || c.left.isDown || this.joystick.left,
			right: this.keyD.isDown || c.right.isDown || this.joystick.right
		});
		this.body.setVelocity(direction.x * this.speed, direction.y * this.speed);
	}

	/**
	 * A scripted walk to a point at 80 x `speedMultiplier` pixels per second; ends exactly on the
	 * point. A multiplier that is not above 0 ends the walk at once.
	 */
	walkToPosition(target: { x: number; y: number }, speedMultiplier = 1): Promise<void> {
		this.isScriptedMovement = true;
		const speed = this.speed * speedMultiplier;
		const distance = Phaser.Math.Distance.Between(this.x, this.y, target.x, target.y);
		return new Promise((resolve) => {
			const arrive = () => {
				this.body?.stop();
				this.setPosition(target.x, target.y);
				this.body?.reset(target.x, target.y);
				this.isScriptedMovement = false;
				resolve();
			};
			if (!(speed > 0) || !Number.isFinite(speed) || distance === 0) {
				arrive();
				return;
			}
			this.scene.physics.moveTo(this, target.x, target.y, speed);
			this.scene.time.delayedCall((distance / speed) * 1000, arrive);
		});
	}

	/** Movement input on; the keys marked for capture no longer scroll the page. */
	enablePlayerMovement(): void {
		this.disableMoveInput = false;
		this.keyboard.enableGlobalCapture();
	}

	disablePlayerMovement(): void {
		this.disableMoveInput = true;
		this.keyboard.disableGlobalCapture();
	}

	enterEditor(): void {
		this.disablePlayerMovement();
	}

	exitEditor(): void {
		this.enablePlayerMovement();
	}

	removeListeners(): void {
		this.unsub();
		this.keyZ.off('down', this.onZDown, this);
		this.keyZ.off('up', this.onZUp, this);
		this.keyEnter.off('down', this.onEnterDown, this);
		this.keyEnter.off('up', this.onEnterUp, this);
		this.collisionBoxVisual?.destroy();
		this.collisionBoxVisual = null;
	}
}
