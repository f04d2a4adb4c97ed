/** The row badge's text and tooltip for one parameter of an action. */
import type { ActionEntry } from '$model';
import type { ParameterDefinition } from '$runtime/actions/types';
import type { ActionPreview } from '../row-seams';
import { formatParameterPreview, formatParameterPreviewHover } from './parameter-preview';

export function parameterPreviewText(
	action: ActionEntry,
	key: string,
	parameter: ParameterDefinition
): ActionPreview {
	const value = (action as Record<string, unknown>)[key];
	const text = formatParameterPreview(parameter, value) ?? '';
	const hover = text ? formatParameterPreviewHover(parameter, value) : undefined;
	return hover ? { text, hover } : { text };
}
