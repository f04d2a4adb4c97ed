/** How Move camera, Shake camera and Fade transition play. */
import type { ActionExecute } from '../execute-seams';
import { numberOr, pointOrNone, type Point } from './shared';

/** What a camera pan needs of the scene's main camera. */
export interface PanningCamera {
	midPoint: Point;
	pan(x: number, y: number, duration: number, ease: string, force: boolean): unknown;
	once(event: string, handler: () => void): unknown;
}

/** The camera's event when a pan has reached its point. */
export const panCompleteEvent = 'camerapancomplete';

/**
 * The points a pan visits: the start, then the path, then back along it to the start. A single
 * point is its own route.
 */
export function panRoute(start: Point, path: Point[]): Point[] {
	const points = [start, ...path];
	if (points.length < 2) return points;
	return [...points, ...points.slice(0, -1).reverse()];
}

/**
 * How long each leg of a route lasts: its share of `duration` by length, rounded, the last leg
 * taking what remains so the legs add up to `duration` exactly. Empty when the route does not move.
 */
export function panLegDurations(route: Point[], duration: number): number[] {
	if (route.length < 2) return [];
	const lengths = route
		.slice(1)
		.map((point, index) => Math.hypot(point.x - route[index].x, point.y - route[index].y));
	const total = lengths.reduce((sum, length) => sum + length, 0);
	if (!(total > 0)) return [];
	const legs = lengths.map((length) => Math.round((length / total) * duration));
	const earlier = legs.slice(0, -1).reduce((sum, leg) => sum + leg, 0);
	legs[legs.length - 1] = Math.max(0, duration - earlier);
	return legs;
}

/** Pans the camera along the route, one leg after another; `done` is called after the last. */
export function panCameraAlongPath(
	camera: PanningCamera,
	path: Point[],
	duration: number,
	done: () => void
): void {
	const route = panRoute({ x: camera.midPoint.x, y: camera.midPoint.y }, path);
	const legs = panLegDurations(route, duration);
	if (legs.length === 0) {
		done();
		return;
	}
	let leg = 0;
	const next = () => {
		if (leg >= legs.length) {
			done();
			return;
		}
		const target = route[leg + 1];
		const legDuration = legs[leg];
		leg += 1;
		camera.once(panCompleteEvent, next);
		camera.pan(target.x, target.y, legDuration, 'Linear', true);
	};
	next();
}

function mainCamera(scene: unknown): unknown {
	const holder = scene as { camera?: unknown; cameras?: { main?: unknown } } | undefined;
	return holder?.camera ?? holder?.cameras?.main;
}

export const moveCamera: ActionExecute = (action, { scene, endAction }) => {
	const camera = mainCamera(scene) as PanningCamera | undefined;
	if (!camera) {
		endAction({});
		return;
	}
	const path = (Array.isArray(action.path) ? action.path : [])
		.map(pointOrNone)
		.filter((p): p is Point => !!p);
	panCameraAlongPath(camera, path, numberOr(action.duration, 1000), () => endAction({}));
};

export const shakeCamera: ActionExecute = (action, { scene, endAction }) => {
	const camera = mainCamera(scene) as { shake(duration: number, intensity: number): unknown } | undefined;
	camera?.shake(numberOr(action.duration, 500), numberOr(action.intensity, 5) / 5000);
	endAction({});
};

/** The scene a fade leaves alone: the one drawing the game's interface (the loading scene adds it). */
export const uiSceneKeyForFades = 'UIScene';

interface FadingScene {
	sys?: { settings?: { key?: string } };
	cameras?: { main?: { fadeIn(duration: number): unknown; fadeOut(duration: number): unknown } };
}

export const fadeTransition: ActionExecute = (action, { scene, game, endAction }) => {
	if (!scene) {
		console.error('Could not get active scene');
		endAction({});
		return;
	}
	const fade = action.fade;
	if (fade !== 'in' && fade !== 'out') {
		console.error('Unknown fade type');
		endAction({});
		return;
	}
	const duration = numberOr(action.fadeDuration, 1000);
	const scenes = (game?.scene?.getScenes(true) ?? []) as FadingScene[];
	for (const active of scenes) {
		if (active?.sys?.settings?.key === uiSceneKeyForFades) continue;
		const camera = active?.cameras?.main;
		if (fade === 'in') camera?.fadeIn(duration);
		else camera?.fadeOut(duration);
	}
	setTimeout(() => endAction({}), duration);
};
