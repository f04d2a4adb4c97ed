/**
 * Which animation an actor shows: its walk animation while it moves, its idle animation (or a
 * still frame) while it stands, turned the way it last moved.
 */
import { fallbackAnimationSet, isBuiltInAnimation, type AnimationSet } from '$model/story';

export type Facing = 'down' | 'left' | 'right' | 'up';

/** Order in which the initial frame is looked for. */
const facingOrder: Facing[] = ['down', 'left', 'right', 'up'];
const idleKey = { down: 'idleDown', left: 'idleLeft', right: 'idleRight', up: 'idleUp' } as const;
const walkKeys = ['up', 'down', 'left', 'right'] as const;

/**
 * The set with empty entries dropped. When the four walks are exactly the built-in ones, missing
 * idles take the built-in idle; otherwise missing idles stay missing. When a walk is one of the
 * character's own, idles that still name built-in animations count as missing too: a character
 * given its own walks stands on their first frame, not on the built-in figure.
 */
export function normalizeAnimationSet(set: AnimationSet | null | undefined): AnimationSet {
	const result: AnimationSet = {};
	for (const [key, value] of Object.entries(set ?? {}) as [keyof AnimationSet, unknown][]) {
		if (typeof value === 'string' && value !== '') result[key] = value;
	}
	if (walkKeys.every((key) => result[key] === fallbackAnimationSet[key])) {
		for (const facing of facingOrder) result[idleKey[facing]] ??= fallbackAnimationSet[idleKey[facing]];
	} else if (walkKeys.some((key) => result[key] !== undefined && !isBuiltInAnimation(result[key]))) {
		for (const facing of facingOrder)
			if (isBuiltInAnimation(result[idleKey[facing]])) delete result[idleKey[facing]];
	}
	return result;
}

interface AnimationFrameLike {
	textureKey: string;
	textureFrame: string | number;
}

interface AnimationLike {
	key: string;
	frames: AnimationFrameLike[];
}

/** The part of a sprite (and its scene's animation manager) the animation choice uses. */
export interface AnimatedSprite {
	scene: { anims: { exists(key: string): boolean; get(key: string): AnimationLike | undefined } };
	anims: {
		currentAnim: AnimationLike | null;
		play(config: { key: string; repeat: number }, ignoreIfPlaying?: boolean): unknown;
		stop(): unknown;
		setCurrentFrame(frame: AnimationFrameLike): unknown;
	};
	setTexture(key: string, frame?: string | number): unknown;
	setAlpha(alpha: number): unknown;
	setDepth(depth: number): unknown;
}

export interface ActorBodyState {
	depth: number;
	velocity: { x: number; y: number };
}

export interface ActorAnimations {
	updateBody(state: ActorBodyState): void;
}

/** Chooses and plays an actor's animations from its set; see `updateBody`. */
export function setActorAnimations(
	sprite: AnimatedSprite,
	set: AnimationSet | null | undefined
): ActorAnimations {
	const normalized = normalizeAnimationSet(set);
	const usable = (id: string | undefined): AnimationLike | null => {
		if (!id || !sprite.scene.anims.exists(id)) return null;
		const animation = sprite.scene.anims.get(id);
		return animation && animation.frames.length > 0 ? animation : null;
	};
	const walk = (facing: Facing) => usable(normalized[facing]);
	const idle = (facing: Facing) => usable(normalized[idleKey[facing]]);
	const loop = (animation: AnimationLike) => sprite.anims.play({ key: animation.key, repeat: -1 }, true);
	const showFrame = (frame: AnimationFrameLike) => sprite.setTexture(frame.textureKey, frame.textureFrame);

	let facing: Facing = 'down';
	let initialFrame: AnimationFrameLike | null = null;
	try {
		const found =
			facingOrder.map((f) => [f, walk(f)] as const).find(([, animation]) => animation) ??
			facingOrder.map((f) => [f, idle(f)] as const).find(([, animation]) => animation);
		if (found) {
			facing = found[0];
			initialFrame = found[1]!.frames[0];
			showFrame(initialFrame);
			const standing = idle(facing);
			if (standing) loop(standing);
		} else {
			console.warn('[setActorAnimations] No valid initial frame found.');
		}
	} catch (error) {
		console.error('[setActorAnimations] Failed to set initial frame:', error);
	}

	const ids = Object.values(normalized);
	sprite.setAlpha(ids.every((id) => id.includes('actor-fallback')) ? 0.7 : 1);

	return {
		updateBody({ depth, velocity }) {
			sprite.setDepth(depth);
			const { x: vx, y: vy } = velocity;
			if (vx !== 0 || vy !== 0) {
				if (Math.abs(vx) >= Math.abs(vy)) facing = vx < 0 ? 'left' : 'right';
				else facing = vy < 0 ? 'up' : 'down';
				const moving = walk(facing);
				if (moving) loop(moving);
				return;
			}
			const standing = idle(facing);
			if (standing) {
				loop(standing);
				return;
			}
			try {
				sprite.anims.stop();
				// Through the animation state, so its current frame is the one shown, not the last
				// frame the walk reached.
				const first = sprite.anims.currentAnim?.frames[0];
				if (first) sprite.anims.setCurrentFrame(first);
				else if (initialFrame) showFrame(initialFrame);
			} catch (error) {
				console.error('[setActorAnimations] Failed to stop/set frame safely:', error);
			}
		}
	};
}
