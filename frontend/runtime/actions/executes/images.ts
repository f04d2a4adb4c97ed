/** How Show Image, Remove Image and Set Image Properties play: the images over the game view. */
import {
	inGameImages,
	isImageTransitionEasing,
	removeInGameImage,
	showInGameImage,
	updateInGameImage
} from '$model';
import type { ActionExecute } from '../execute-seams';
import type { Action } from '../types';
import { booleanOr, numberOr, pointOrNone, stringOrNone, type Point } from './shared';

interface StoredImageProperties {
	inGameImageId?: unknown;
	position?: unknown;
	scale?: unknown;
	opacity?: unknown;
	rotation?: unknown;
}

/** No axis of an image's scale goes below this. */
export const minImageScale = 0.1;

const clampOpacity = (opacity: number) => Math.min(1, Math.max(0, opacity));

function clampScale(scale: Point): Point {
	return { x: Math.max(minImageScale, scale.x), y: Math.max(minImageScale, scale.y) };
}

function properties(action: Action): StoredImageProperties {
	const value = action.imageProperties;
	return value && typeof value === 'object' ? (value as StoredImageProperties) : {};
}

export const showImage: ActionExecute = (action, { endAction }) => {
	const props = properties(action);
	const scale = (props.scale ?? {}) as { x?: unknown; y?: unknown };
	// Opacity 0 and rotation 0 are values: only a missing one takes the default.
	const values = {
		position: pointOrNone(props.position) ?? { x: 50, y: 50 },
		scale: clampScale({ x: numberOr(scale.x, 1), y: numberOr(scale.y, 1) }),
		opacity: clampOpacity(numberOr(props.opacity, 1)),
		rotation: numberOr(props.rotation, 0)
	};
	const imageId = stringOrNone(action.imageId);
	const inGameImageId = stringOrNone(props.inGameImageId);
	if (!imageId || !inGameImageId) {
		console.warn('Missing image config for Show Image');
		endAction({});
		return;
	}
	showInGameImage({ inGameImageId, imageAssetId: imageId, ...values });
	inGameImages.add(inGameImageId, imageId, stringOrNone(action.id) ?? inGameImageId);
	endAction({});
};

export const removeImage: ActionExecute = (action, { endAction }) => {
	const id = stringOrNone(action.inGameImageId);
	if (!id) {
		console.warn('No image selected to remove');
		endAction({});
		return;
	}
	removeInGameImage(id);
	inGameImages.remove(id);
	endAction({});
};

export const setImageProperties: ActionExecute = (action, { endAction }) => {
	const props = properties(action);
	const id = stringOrNone(props.inGameImageId);
	const position = pointOrNone(props.position);
	const scale = pointOrNone(props.scale);
	const opacity =
		typeof props.opacity === 'number' && Number.isFinite(props.opacity) ? props.opacity : undefined;
	const rotation =
		typeof props.rotation === 'number' && Number.isFinite(props.rotation) ? props.rotation : undefined;
	const enableTransition = booleanOr(action.enableTransition, false);
	const duration = Math.max(0, numberOr(action.transitionDuration, 500));
	// Only the four easings reach the image's style; anything else counts as missing.
	const easing = isImageTransitionEasing(action.transitionEasing) ? action.transitionEasing : 'ease-in-out';
	const waitForCompletion = booleanOr(action.waitForCompletion, true);

	if (!id || !position || !scale || opacity === undefined || rotation === undefined) {
		console.warn('Missing image properties config');
		endAction({});
		return;
	}
	updateInGameImage(
		id,
		position,
		clampScale(scale),
		clampOpacity(opacity),
		rotation,
		enableTransition ? { duration, easing } : undefined
	);
	if (enableTransition && waitForCompletion) setTimeout(() => endAction({}), duration);
	else endAction({});
};
