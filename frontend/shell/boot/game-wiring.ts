import { standaloneFlag } from '$runtime/app-mode';
import { installContainerSeams } from '$runtime/game-container/container-seams';
import { gameSeams, installGameSeams } from '$runtime/game-seams';
import { installSaveSystem } from '$runtime/saves/install';
import { installProjectSaveFiles } from '$runtime/saves/save-storage';
import { installEventEditor } from '$event-editor/install';
import { installMapEditorOnDemand } from '$map-editor/on-demand';
import { desktopProjectSaveFiles } from '$storage/save-files';
import SaveLoadPanel from '../play/SaveLoadPanel.svelte';
import { isDesktopShell } from '../shell-bridge';
import { installGameCrashHandler } from './crash-handler';

/** Plugs the editor's parts into every game the editor starts (the client hooks call this once). */
export function installGameWiring(): void {
	// Every game shows the crash notice for its uncaught errors.
	installGameSeams({ session: { ...gameSeams.session, installGameCrashHandler } });

	// Games save to slots: in the project's saves folder inside the desktop editor, else (in a
	// browser and in the standalone player) in local storage.
	installSaveSystem();
	if (isDesktopShell() && !standaloneFlag) installProjectSaveFiles(desktopProjectSaveFiles());
	// The in-game menu's Save / Load view.
	installContainerSeams({ saveLoadPanel: SaveLoadPanel });

	// Map scenes outside the play modes get the map editor (tools, undo, camera, grid); its code
	// loads with the first game, so pages without a game never load it.
	installMapEditorOnDemand();

	// The action lists' undo history: emptied with each project, driven by the events tab's controls.
	installEventEditor();
}
