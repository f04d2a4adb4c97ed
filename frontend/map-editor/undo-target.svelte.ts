/**
 * What the undo and redo controls act on: the event editor's action history on the "events" tab
 * (it registers itself here), otherwise the command manager of the active map's scene.
 */
import { activeMap } from '$model';
import type { MapScene } from '$runtime/map-scene';
import type { ToolsController } from './tools-controller';

export interface UndoTarget {
	readonly canUndo: boolean;
	readonly canRedo: boolean;
	undo(): void;
	redo(): void;
}

// Kept as given (not proxied): the target's own flags are what the controls follow.
let events = $state.raw<UndoTarget | null>(null);

/** The event editor registers its action history while it is shown; the result unregisters it. */
export function setEventUndoTarget(target: UndoTarget | null): () => void {
	events = target;
	return () => {
		if (events === target) events = null;
	};
}

export function eventUndoTarget(): UndoTarget | null {
	return events;
}

/** The history of the active map's scene, or null when no scene is shown. */
export function mapUndoTarget(): UndoTarget | null {
	const scene = activeMap.scene as MapScene | null;
	const manager = (scene?.toolsController as ToolsController | null | undefined)?.commandManager;
	if (!manager) return null;
	return {
		get canUndo() {
			return manager.state.canUndo;
		},
		get canRedo() {
			return manager.state.canRedo;
		},
		undo: () => manager.undo(),
		redo: () => manager.redo()
	};
}

export type HistoryKey = 'undo' | 'redo' | null;

/** Which history step a key press asks for. */
export function historyKeyOf(
	event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey'>
): HistoryKey {
	const command = event.ctrlKey || event.metaKey;
	if (!command) return null;
	const key = event.key.toLowerCase();
	if (key === 'z') return event.shiftKey ? 'redo' : 'undo';
	if (event.ctrlKey && event.key === 'y') return 'redo';
	return null;
}

/** A text field of any kind keeps its own undo keys: inputs, text areas and editable content. */
export { isTextEntry } from '$shell/text-entry';

export function isApplePlatform(
	platform: string = typeof navigator === 'undefined' ? '' : navigator.platform
): boolean {
	return /Mac|iPhone|iPad/.test(platform);
}
