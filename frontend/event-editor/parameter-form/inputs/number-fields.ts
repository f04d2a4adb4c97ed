/** Number entries of the parameter form: a cleared or unreadable entry counts as 0. */
import type { ParameterDefinition } from '$runtime/actions/types';

/**
 * What a cleared number field stores: 0, or for a parameter meant above 0 (a speed multiplier,
 * where 0 would stop a walk for ever) its default.
 */
export function clearedValue(parameter: Pick<ParameterDefinition, 'positive' | 'defaultValue'>): number {
	const fallback = parameter.defaultValue;
	if (parameter.positive && typeof fallback === 'number' && Number.isFinite(fallback) && fallback > 0)
		return fallback;
	return 0;
}

export function numberOrZero(value: unknown): number {
	const number = typeof value === 'number' ? value : Number(value);
	return Number.isFinite(number) ? number : 0;
}

/** The coordinates each kind of point or area parameter is edited by, in order. */
export const numberFieldsOfKind: Record<string, readonly string[]> = {
	position: ['x', 'y'],
	'map-position': ['x', 'y'],
	'map-rectangle-area': ['x', 'y', 'width', 'height'],
	'map-circle-area': ['x', 'y', 'radius']
};

/** The record with one field replaced (others kept, missing ones 0). */
export function withNumberField(
	value: unknown,
	fields: readonly string[],
	field: string,
	entry: number
): Record<string, number> {
	const record = value && typeof value === 'object' ? (value as Record<string, unknown>) : {};
	const result: Record<string, number> = {};
	for (const key of fields) result[key] = numberOrZero(record[key]);
	result[field] = numberOrZero(entry);
	return { ...(record as Record<string, number>), ...result };
}
