/** How Set variable, Wait timer and Stop event play. */
import type { ActionExecute } from '../execute-seams';
import { warnGoneVariable } from '../../runtime-variables';
import { numberOr, stringOrNone } from './shared';

export const setVariable: ActionExecute = (action, { game, endAction }) => {
	const variableId = stringOrNone(action.variableId);
	const value = action.value as unknown;
	if (!variableId || value === undefined || value === null) {
		endAction({});
		return;
	}
	const variables = game?.variables;
	if (variables && !variables.get(variableId)) {
		warnGoneVariable('Set variable', variableId);
		endAction({});
		return;
	}
	if (typeof value === 'object' && 'type' in value) {
		const given = value as { type?: unknown; value?: unknown; variableId?: unknown };
		if (given.type === 'constant') {
			variables?.set(variableId, given.value);
		} else if (given.type === 'variable') {
			const source = variables?.get(String(given.variableId ?? ''));
			if (variables && !source) warnGoneVariable('Set variable', given.variableId);
			else if (source?.value !== undefined) variables?.set(variableId, source.value);
		}
		// Any other kind of value object changes nothing.
	} else {
		variables?.set(variableId, value);
	}
	endAction({});
};

export const waitTimer: ActionExecute = (action, { endAction }) => {
	setTimeout(() => endAction({}), numberOr(action.time, 2500));
};

export const stopEvent: ActionExecute = (_action, { endAction }) => {
	endAction({ stopEvent: true });
};
