/**
 * How the player actions play: changing the active map, movement control, scripted walks,
 * animations and facing.
 */
import { activeMap, type MapSceneHandle } from '$model';
import { setActorAnimations, type AnimatedSprite } from '../../actors/actor-animations';
import type { ActionExecute } from '../execute-seams';
import type { ActionContext } from '../types';
import {
	booleanOr,
	faceAfterMove,
	mergeMovementAnimations,
	pointOrNone,
	speedMultiplierOf,
	stringOrNone,
	type ScriptedPlayer
} from './shared';

/** How long the screen takes to fade to black and back when the map changes. */
export const mapChangeFadeMs = 350;

interface FadingCamera {
	fadeOut(duration: number, red?: number, green?: number, blue?: number): unknown;
	fadeIn(duration: number, red?: number, green?: number, blue?: number): unknown;
	once(event: string, handler: () => void): unknown;
}

type CameraScene = MapSceneHandle & {
	cameras?: { main?: FadingCamera };
	player?: { setPosition(x: number, y: number): unknown };
};

export const fadeOutCompleteEvent = 'camerafadeoutcomplete';

const player = (context: ActionContext) => context.player as ScriptedPlayer | undefined;

export const changeActiveMap: ActionExecute = (action, { endAction }) => {
	const destination = (action.destination ?? {}) as { mapId?: unknown; position?: unknown };
	const mapId = stringOrNone(destination.mapId);
	const position = pointOrNone(destination.position);
	if (!mapId || !position) {
		console.warn('Missing change active map config');
		endAction({});
		return;
	}
	const scene = activeMap.scene as CameraScene | null;
	const camera = scene?.cameras?.main;
	if (!scene || !camera) {
		endAction({});
		return;
	}
	camera.once(fadeOutCompleteEvent, () => {
		activeMap
			.switchMap(mapId)
			.then((next) => {
				// A map the game cannot show leaves the game on the old map (the switch answers
				// the old scene then): bring its view back and go on there.
				if (!next || next.scene?.key !== mapId) {
					console.warn('[actions] Could not change the active map to', mapId);
					camera.fadeIn(mapChangeFadeMs, 0, 0, 0);
					endAction({});
					return;
				}
				const arrived = next as CameraScene;
				arrived.player?.setPosition(position.x, position.y);
				arrived.cameras?.main?.fadeIn(mapChangeFadeMs, 0, 0, 0);
				// The list that asked for the change (and every list of the old scene) stops here.
				endAction({ stopEvent: true });
			})
			.catch((error) => {
				console.warn('[actions] Could not change the active map', error);
				endAction({});
			});
	});
	camera.fadeOut(mapChangeFadeMs, 0, 0, 0);
};

export const togglePlayerMovement: ActionExecute = (action, context) => {
	const sprite = player(context);
	if (sprite) {
		const mode = action.mode;
		const enable = mode === 'enable' || (mode === 'toggle' && sprite.disableMoveInput === true);
		if (enable) sprite.enablePlayerMovement();
		else sprite.disablePlayerMovement();
	}
	context.endAction({});
};

export const movePlayer: ActionExecute = (action, context) => {
	const { endAction } = context;
	const position = pointOrNone(action.position);
	const sprite = player(context);
	if (!position) {
		console.warn('No position specified for Move player');
		endAction({});
		return;
	}
	if (!sprite) {
		endAction({});
		return;
	}
	if (booleanOr(action.instant, true)) {
		sprite.setPosition(Math.round(position.x), Math.round(position.y));
		faceAfterMove(sprite, action.faceDirection);
		endAction({});
		return;
	}
	const walk = () => sprite.walkToPosition(position, speedMultiplierOf(action.speedMultiplier));
	if (booleanOr(action.waitForCompletion, true)) {
		return walk().then(
			() => {
				faceAfterMove(sprite, action.faceDirection);
				endAction({});
			},
			(error) => {
				console.warn('[actions] Move player failed', error);
				endAction({});
			}
		);
	}
	endAction({});
	walk()
		.then(() => faceAfterMove(sprite, action.faceDirection))
		.catch((error) => console.warn('[actions] Move player failed', error));
};

/** Gives a sprite the merged movement animations. */
export function applyMovementAnimations(
	sprite: { animationSet: ScriptedPlayer['animationSet']; updateBody: ScriptedPlayer['updateBody'] },
	override: Record<string, unknown> | null | undefined
): void {
	const merged = mergeMovementAnimations(sprite.animationSet, override);
	sprite.updateBody = setActorAnimations(sprite as unknown as AnimatedSprite, merged).updateBody;
	// The set the sprite shows is the merged one: a later partial change builds on it.
	sprite.animationSet = merged;
}

export const setPlayerMovementAnimations: ActionExecute = (action, context) => {
	const sprite = player(context);
	if (sprite) applyMovementAnimations(sprite, action);
	context.endAction({});
};

/** Plays a one-shot animation; the action ends when it is over (or cut short), or at once. */
export function playOneShot(
	sprite: { playAnimation(id: string): Promise<void> },
	animationId: string,
	waitForCompletion: boolean,
	endAction: ActionContext['endAction']
): unknown {
	if (!waitForCompletion) {
		endAction({});
		sprite.playAnimation(animationId).catch((error) => console.warn('[actions] Animation failed', error));
		return undefined;
	}
	return sprite.playAnimation(animationId).then(
		() => endAction({}),
		(error) => {
			console.warn('[actions] Animation failed', error);
			endAction({});
		}
	);
}

export const playPlayerAnimation: ActionExecute = (action, context) => {
	const animationId = stringOrNone(action.animationId);
	const sprite = player(context);
	if (!animationId || !sprite) {
		context.endAction({});
		return;
	}
	return playOneShot(sprite, animationId, booleanOr(action.waitForCompletion, true), context.endAction);
};

export const setPlayerDirection: ActionExecute = (action, context) => {
	player(context)?.setDirection(stringOrNone(action.direction) ?? 'down');
	context.endAction({});
};
