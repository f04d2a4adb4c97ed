/**
 * The value of an image-properties field, made sound: every field present, scale and opacity in
 * range, every number on a grid of 0.01 (so a drag on the game view stores tidy numbers).
 */
import type { ImageProperties } from '$runtime/game-container/image-placement';

export type { ImageProperties };

/** The smallest scale an image can be given. */
export const minImageScale = 0.1;

const toHundredths = (value: number) => Math.round(value * 100) / 100 + 0;

function numberOr(value: unknown, fallback: number): number {
	return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

function pairOf(value: unknown): Record<string, unknown> {
	return value && typeof value === 'object' ? (value as Record<string, unknown>) : {};
}

/** A complete `ImageProperties` from whatever an action holds (missing fields take their defaults). */
export function normalizeImageProperties(value: unknown): ImageProperties {
	const record = pairOf(value);
	const position = pairOf(record.position);
	const scale = pairOf(record.scale);
	const scaled = (entry: unknown) => toHundredths(Math.max(numberOr(entry, 1), minImageScale));
	return {
		inGameImageId: typeof record.inGameImageId === 'string' ? record.inGameImageId : '',
		position: { x: toHundredths(numberOr(position.x, 50)), y: toHundredths(numberOr(position.y, 50)) },
		scale: { x: scaled(scale.x), y: scaled(scale.y) },
		opacity: toHundredths(Math.min(1, Math.max(0, numberOr(record.opacity, 1)))),
		rotation: toHundredths(numberOr(record.rotation, 0))
	};
}

/** Whether two image-properties values hold the same numbers and image. */
export function sameImageProperties(a: ImageProperties, b: ImageProperties): boolean {
	return (
		a.inGameImageId === b.inGameImageId &&
		a.position.x === b.position.x &&
		a.position.y === b.position.y &&
		a.scale.x === b.scale.x &&
		a.scale.y === b.scale.y &&
		a.opacity === b.opacity &&
		a.rotation === b.rotation
	);
}

/** How one number field of the input reads an entry: its range and what a cleared field means. */
export interface ImageNumberField {
	min?: number;
	max?: number;
	step: number;
	/** The value a cleared field stores. */
	cleared: number;
}

export const imageNumberFields = {
	position: { min: 0, max: 100, step: 1, cleared: 0 },
	scale: { min: minImageScale, step: 0.1, cleared: 1 },
	opacity: { min: 0, max: 1, step: 0.05, cleared: 1 },
	rotation: { step: 1, cleared: 0 }
} satisfies Record<string, ImageNumberField>;

/** The number an entry of a field stores: cleared or unreadable gives the field's value for that, else clamped. */
export function imageFieldEntry(field: ImageNumberField, text: string): number {
	const trimmed = text.trim();
	const number = trimmed === '' ? NaN : Number(trimmed);
	if (!Number.isFinite(number)) return field.cleared;
	return Math.min(field.max ?? Infinity, Math.max(field.min ?? -Infinity, number));
}
