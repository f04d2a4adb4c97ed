/** The badge of an action row: the first parameter flagged for the list whose preview is not empty. */
import type { ActionEntry } from '$model';
import { getActionDefinition } from '$runtime/actions/registry';
import type { ParameterDefinition } from '$runtime/actions/types';
import { pluginRegistry } from '$runtime/plugins/plugin-registry';
import { actionRowSeams, type ActionPreview } from './row-seams';

export function actionRowBadge(action: ActionEntry): ActionPreview | null {
	if (action.isConditional || typeof action.type !== 'string') return null;
	const builtIn = getActionDefinition(action.type);
	const plugin = builtIn ? undefined : pluginRegistry.getAction(action.type);
	const parameterDefs: Record<string, ParameterDefinition> =
		builtIn?.parameterDefs ?? plugin?.actionDef.parameterDefs ?? {};
	const values = builtIn ? action : ((action.pluginParams as Record<string, unknown> | undefined) ?? {});
	for (const [key, parameter] of Object.entries(parameterDefs)) {
		if (!parameter?.previewInActionsList) continue;
		const preview = actionRowSeams.previewText(
			{ ...values, id: action.id, type: action.type } as ActionEntry,
			key,
			parameter
		);
		if (preview.text) return { text: preview.text, hover: preview.hover || preview.text };
	}
	return null;
}
