/**
 * How the Dialogue and Show choices actions play: a dialogue in the story's default dialogue
 * layout, ending when its last page is advanced; choices in the default choices layout, ending
 * after the chosen story event has played on the scene's runner.
 */
import { mapStoryEvents, type ActionEntry, type Choice } from '$model';
import { installActionExecute, type ActionExecute } from '../actions/execute-seams';
import { startChoices } from './choices';
import { startDialogue } from './playback';

export const playDialogueAction: ActionExecute = (action, context) => {
	const source = action.dialogueSource;
	if (typeof source !== 'string' || source === '') {
		context.endAction({});
		return;
	}
	startDialogue({ source, gameScene: context.scene, onComplete: () => context.endAction({}) });
};

export const playChoicesAction: ActionExecute = (action, context) => {
	const choices = Array.isArray(action.choices) ? (action.choices as Choice[]) : [];
	if (choices.length === 0) {
		context.endAction({});
		return;
	}
	startChoices({
		prompt: typeof action.text === 'string' ? action.text : '',
		choices,
		gameScene: context.scene,
		onReplaced: () => context.endAction({}),
		onSelect: async (choice) => {
			try {
				const actions = mapStoryEvents.find(choice?.storyEventId)?.actions as ActionEntry[] | undefined;
				if (!Array.isArray(actions)) {
					console.warn('No actions found for choice:', choice?.choiceId);
					return;
				}
				await context.scene.storyRunner.playActions(actions);
			} finally {
				context.endAction({});
			}
		}
	});
};

let installed = false;

/** Makes the runner play Dialogue and Show choices actions; later calls do nothing. */
export function installDialogueActions(): void {
	if (installed) return;
	installed = true;
	installActionExecute('dialogueAction', playDialogueAction);
	installActionExecute('choicesAction', playChoicesAction);
}
