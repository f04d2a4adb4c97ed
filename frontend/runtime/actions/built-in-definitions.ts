import type { ActionDefinition } from './types';
import {
	addStoryEventAction,
	loadGameAction,
	removeStoryEventAction,
	saveGameAction,
	setVariableAction,
	stopEventAction,
	waitTimerAction
} from './definitions/control-flow';
import {
	despawnNpcAction,
	moveNpcAction,
	playNpcAnimationAction,
	setNpcChasePlayerAction,
	setNpcDirectionAction,
	setNpcMovementAnimationsAction,
	setNpcMovementRouteAction,
	setNpcVisibilityAction,
	spawnNPCAction
} from './definitions/npc';
import {
	changeActiveMapAction,
	movePlayerAction,
	playPlayerAnimationAction,
	setPlayerDirectionAction,
	setPlayerMovementAnimationsAction,
	togglePlayerMovementAction
} from './definitions/player';
import {
	fadeTransitionAction,
	moveCameraAction,
	playSoundAction,
	setBackgroundMusicAction,
	shakeCameraAction,
	stopBackgroundMusicAction
} from './definitions/sound-and-camera';
import {
	choicesAction,
	dialogueAction,
	removeImageAction,
	setImagePropertiesAction,
	showImageAction
} from './definitions/ui';

function deepFreeze<T>(value: T): T {
	if (typeof value === 'object' && value !== null && !Object.isFrozen(value)) {
		Object.freeze(value);
		for (const inner of Object.values(value)) deepFreeze(inner);
	}
	return value;
}

/** The built-in action types, in the order they are registered (and listed per category). */
export const builtInActionDefinitions: readonly ActionDefinition[] = deepFreeze([
	addStoryEventAction,
	removeStoryEventAction,
	setVariableAction,
	waitTimerAction,
	stopEventAction,
	dialogueAction,
	choicesAction,
	showImageAction,
	removeImageAction,
	setImagePropertiesAction,
	changeActiveMapAction,
	togglePlayerMovementAction,
	movePlayerAction,
	setPlayerMovementAnimationsAction,
	playPlayerAnimationAction,
	setPlayerDirectionAction,
	spawnNPCAction,
	despawnNpcAction,
	setNpcVisibilityAction,
	moveNpcAction,
	setNpcMovementRouteAction,
	setNpcChasePlayerAction,
	setNpcMovementAnimationsAction,
	playNpcAnimationAction,
	setNpcDirectionAction,
	playSoundAction,
	setBackgroundMusicAction,
	stopBackgroundMusicAction,
	moveCameraAction,
	shakeCameraAction,
	fadeTransitionAction,
	saveGameAction,
	loadGameAction
]);
