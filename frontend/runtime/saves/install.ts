/**
 * Plugs saving and loading into the running game: maps rebuild from their snapshots, a game start
 * keeps the snapshots of a save being loaded, the Save game and Load game actions play, and
 * saving waits while a dialogue, a choice list or an action list is in progress.
 */
import { actionsRunning } from '../actions/runner-stores';
import { playingChoices } from '../dialogue/choices';
import { playingDialogue } from '../dialogue/playback';
import { installActionExecute } from '../actions/execute-seams';
import { gameSeams, installGameSeams } from '../game-seams';
import { installSceneSeams } from '../scene-seams';
import { restoreMapFromSnapshot } from './restore-map';
import {
	hasPendingSaveRecord,
	loadGameFromAction,
	registerSaveBlocker,
	saveGameFromAction
} from './save-game';

let installed: (() => void) | null = null;

/** Installs the save system once; later calls do nothing. The result takes it out again (tests). */
export function installSaveSystem(): () => void {
	if (installed) return installed;
	const undo = [
		installSceneSeams({ snapshots: { restoreMapFromSnapshot } }),
		installGameSeams({ session: { ...gameSeams.session, hasPendingSaveRecord } }),
		installActionExecute('saveGameAction', (action, context) => {
			void saveGameFromAction(String(action.slotId ?? ''), String(action.label ?? '')).finally(() =>
				context.endAction({})
			);
		}),
		installActionExecute('loadGameAction', (action, context) => {
			void loadGameFromAction(String(action.slotId ?? '')).finally(() => context.endAction({}));
		}),
		registerSaveBlocker(actionsRunning),
		registerSaveBlocker(playingDialogue),
		registerSaveBlocker(playingChoices)
	];
	installed = () => {
		for (const step of undo.reverse()) step();
		installed = null;
	};
	return installed;
}
