// The standalone player's start-up: error reporting and analytics as in the editor, the crash
// notice and the save system for every game, and the save/load panel in the in-game menu. Nothing
// of the editor (its pages, the storage facade, the plug-in loader, the map editor) is imported.
import type { ClientInit, HandleClientError } from '@sveltejs/kit';
import { installContainerSeams } from '$runtime/game-container/container-seams';
import { gameSeams, installGameSeams } from '$runtime/game-seams';
import { installSaveSystem } from '$runtime/saves/install';
import { registerSuperProperties, startAnalytics } from '$shell/boot/analytics';
import { installGameCrashHandler } from '$shell/boot/crash-handler';
import { createHandleError, startErrorReporting } from '$shell/boot/error-reporting';
import { buildSettings, publicEnv } from '$shell/boot/settings';
import SaveLoadPanel from '$shell/play/SaveLoadPanel.svelte';

const settings = buildSettings();

startErrorReporting({ dsn: settings.sentryDsn, production: settings.production });

installGameSeams({ session: { ...gameSeams.session, installGameCrashHandler } });
// Saves go to the browser's local storage: no project files are installed here.
installSaveSystem();
installContainerSeams({ saveLoadPanel: SaveLoadPanel });

export const init: ClientInit = () => {
	const env = publicEnv();
	startAnalytics({
		token: env.PUBLIC_POSTHOG_PROJECT_TOKEN ?? '',
		apiHost: env.PUBLIC_POSTHOG_HOST ?? '',
		uiHost: settings.posthogUiHost
	});
	registerSuperProperties({ build_type: settings.buildType, app_version: null });
};

export const handleError: HandleClientError = createHandleError();
