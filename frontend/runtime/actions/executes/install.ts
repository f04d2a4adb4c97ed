/**
 * Makes the runner play the built-in action types whose routines live here. Dialogue and Show
 * choices are installed by the dialogue playback, Save game and Load game by the save system, Add
 * event and Remove event by the story event triggers.
 */
import { installActionExecute, type ActionExecute } from '../execute-seams';
import { fadeTransition, moveCamera, shakeCamera } from './camera';
import { setVariable, stopEvent, waitTimer } from './control-flow';
import { removeImage, setImageProperties, showImage } from './images';
import {
	despawnNpc,
	moveNpc,
	playNpcAnimation,
	setNpcChasePlayer,
	setNpcDirection,
	setNpcMovementAnimations,
	setNpcMovementRoute,
	setNpcVisibility,
	spawnNpc
} from './npc';
import {
	changeActiveMap,
	movePlayer,
	playPlayerAnimation,
	setPlayerDirection,
	setPlayerMovementAnimations,
	togglePlayerMovement
} from './player';
import { playSound, setBackgroundMusic, stopBackgroundMusic } from './sound';

/** The routine of each built-in type played here, by type. */
export const builtInExecutes: Readonly<Record<string, ActionExecute>> = Object.freeze({
	setVariableAction: setVariable,
	waitTimerAction: waitTimer,
	stopEventAction: stopEvent,
	showImageAction: showImage,
	removeImageAction: removeImage,
	setImagePropertiesAction: setImageProperties,
	changeActiveMapAction: changeActiveMap,
	togglePlayerMovementAction: togglePlayerMovement,
	movePlayerAction: movePlayer,
	setPlayerMovementAnimationsAction: setPlayerMovementAnimations,
	playPlayerAnimationAction: playPlayerAnimation,
	setPlayerDirectionAction: setPlayerDirection,
	spawnNPCAction: spawnNpc,
	despawnNpcAction: despawnNpc,
	setNpcVisibilityAction: setNpcVisibility,
	moveNpcAction: moveNpc,
	setNpcMovementRouteAction: setNpcMovementRoute,
	setNpcChasePlayerAction: setNpcChasePlayer,
	setNpcMovementAnimationsAction: setNpcMovementAnimations,
	playNpcAnimationAction: playNpcAnimation,
	setNpcDirectionAction: setNpcDirection,
	playSoundAction: playSound,
	setBackgroundMusicAction: setBackgroundMusic,
	stopBackgroundMusicAction: stopBackgroundMusic,
	moveCameraAction: moveCamera,
	shakeCameraAction: shakeCamera,
	fadeTransitionAction: fadeTransition
});

let installed: (() => void) | null = null;

/** Installs the routines once (later calls do nothing); the result takes them out again (tests). */
export function installBuiltInActions(): () => void {
	if (installed) return installed;
	const undo = Object.entries(builtInExecutes).map(([type, execute]) => installActionExecute(type, execute));
	installed = () => {
		for (const step of undo.reverse()) step();
		installed = null;
	};
	return installed;
}
