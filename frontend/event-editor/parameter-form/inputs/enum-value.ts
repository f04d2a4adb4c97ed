import type { ParameterDefinition } from '$runtime/actions/types';

/** What a choice of a "string-enum" parameter stores: the value, or for no choice empty text (null when nullable). */
export function enumWrittenValue(
	parameter: Pick<ParameterDefinition, 'nullable'>,
	chosen: string | null
): string | null {
	if (chosen === null || chosen === '') return parameter.nullable ? null : '';
	return chosen;
}
