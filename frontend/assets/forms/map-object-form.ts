/**
 * The map-object form's rules: a definition always has a type, and an animated one always has a
 * frame configuration (a copy of the defaults until the user changes it).
 */
import { defaultFrameConfig, type MapObjectDefinition } from '$model';

export type MapObjectType = MapObjectDefinition['type'];

/** Gives a definition without a type "static", and an animated one without frames the defaults. */
export function normalizeMapObjectForm(mapObject: MapObjectDefinition): void {
	if (mapObject.type !== 'static' && mapObject.type !== 'animated') mapObject.type = 'static';
	if (mapObject.type === 'animated' && !isRecord(mapObject.animationConfig))
		mapObject.animationConfig = { ...defaultFrameConfig };
}

/**
 * Switches the type. "animated" adds the default frames when there are none; "static" keeps or
 * drops them as asked (the create dialog drops them, the fields of an existing object keep them).
 */
export function setMapObjectType(
	mapObject: MapObjectDefinition,
	type: MapObjectType,
	options: { dropFramesWhenStatic: boolean }
): void {
	if (type === 'animated') {
		if (!isRecord(mapObject.animationConfig)) mapObject.animationConfig = { ...defaultFrameConfig };
	} else if (options.dropFramesWhenStatic) {
		delete mapObject.animationConfig;
	}
	mapObject.type = type;
}

function isRecord(value: unknown): value is object {
	return typeof value === 'object' && value !== null;
}

/** A frame size or rate that is a positive finite number, else the fallback. */
export function positiveOr(value: unknown, fallback: number): number {
	return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : fallback;
}

/** The frames an animated object is drawn with: each missing or unusable value from the defaults. */
export function framesOf(mapObject: Pick<MapObjectDefinition, 'animationConfig'>): {
	frameWidth: number;
	frameHeight: number;
	frameRate: number;
} {
	const config = isRecord(mapObject.animationConfig) ? mapObject.animationConfig : undefined;
	return {
		frameWidth: positiveOr(config?.frameWidth, defaultFrameConfig.frameWidth),
		frameHeight: positiveOr(config?.frameHeight, defaultFrameConfig.frameHeight),
		frameRate: positiveOr(config?.frameRate, defaultFrameConfig.frameRate)
	};
}
