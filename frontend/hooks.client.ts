import type { ClientInit, HandleClientError } from '@sveltejs/kit';
import { standaloneFlag } from '$runtime/app-mode';
import { gameSeams, installGameSeams } from '$runtime/game-seams';
import { installSaveSystem } from '$runtime/saves/install';
import { installProjectSaveFiles } from '$runtime/saves/save-storage';
import { installMapEditorOnDemand } from '$map-editor/on-demand';
import { installGameCrashHandler } from '$shell/boot/crash-handler';
import { createHandleError, startErrorReporting } from '$shell/boot/error-reporting';
import { initClient } from '$shell/boot/init-client';
import { buildSettings, publicEnv } from '$shell/boot/settings';
import { isDesktopShell } from '$shell/shell-bridge';
import { setStartupHooks } from '$shell/boot/startup-hooks';
import UpdateAvailableModal from '$shell/updates/UpdateAvailableModal.svelte';
import { initUpdates } from '$shell/updates/updates';
import { desktopProjectSaveFiles } from '$storage/save-files';

const settings = buildSettings();

// Error reporting starts as this module loads, before the router.
startErrorReporting({ dsn: settings.sentryDsn, production: settings.production });

// The update modal and its start-up hook, before the root layout mounts.
setStartupHooks({ initUpdates, rootOverlays: [UpdateAvailableModal] });

// Every game the editor starts shows the crash notice for its uncaught errors.
installGameSeams({ session: { ...gameSeams.session, installGameCrashHandler } });

// Games save to slots: in the project's saves folder inside the desktop editor, else (in a browser
// and in the standalone player) in local storage.
installSaveSystem();
if (isDesktopShell() && !standaloneFlag) installProjectSaveFiles(desktopProjectSaveFiles());

// Map scenes outside the play modes get the map editor (tools, undo, camera, grid); its code
// loads with the first game, so pages without a game never load it.
installMapEditorOnDemand();

export const init: ClientInit = () => {
	const env = publicEnv();
	return initClient({
		analytics: {
			token: env.PUBLIC_POSTHOG_PROJECT_TOKEN ?? '',
			apiHost: env.PUBLIC_POSTHOG_HOST ?? '',
			uiHost: settings.posthogUiHost
		},
		buildType: settings.buildType
	});
};

export const handleError: HandleClientError = createHandleError();
