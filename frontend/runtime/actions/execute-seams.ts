/**
 * The routines that play the built-in action types.
 *
 * Each built-in definition's `execute` looks its routine up here at play time, so the features
 * that play an action type (dialogue, choices, movement, camera, sound, saving, ...) install their
 * routine with `installActionExecute` without touching the definitions. A type with no routine
 * installed logs that and ends at once, so the list goes on.
 */
import type { Action, ActionContext } from './types';

/** Plays one action with its stored values; it ends only by calling `context.endAction`. */
export type ActionExecute = (action: Action, context: ActionContext) => unknown;

const installed = new Map<string, ActionExecute>();

/** Makes `execute` play every action of the type; the result puts back what was there before. */
export function installActionExecute(type: string, execute: ActionExecute): () => void {
	const before = installed.get(type);
	installed.set(type, execute);
	return () => {
		if (installed.get(type) !== execute) return;
		if (before) installed.set(type, before);
		else installed.delete(type);
	};
}

/** Whether a routine plays the type. */
export function hasActionExecute(type: string): boolean {
	return installed.has(type);
}

/** Ends an action whose type has no routine yet, saying so. */
export const endWithoutExecute: ActionExecute = (action, context) => {
	console.warn(`[actions] "${action.type}" cannot be played yet; it ends at once.`);
	context.endAction({});
};

/** The `execute` of a built-in definition: the installed routine of its type, else the default. */
export function executeOfType(type: string): ActionExecute {
	return (action, context) => (installed.get(type) ?? endWithoutExecute)(action, context);
}
