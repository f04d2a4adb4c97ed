import type { ClientInit, HandleClientError } from '@sveltejs/kit';
import { gameSeams, installGameSeams } from '$runtime/game-seams';
import { installGameCrashHandler } from '$shell/boot/crash-handler';
import { createHandleError, startErrorReporting } from '$shell/boot/error-reporting';
import { initClient } from '$shell/boot/init-client';
import { buildSettings, publicEnv } from '$shell/boot/settings';
import { setStartupHooks } from '$shell/boot/startup-hooks';
import UpdateAvailableModal from '$shell/updates/UpdateAvailableModal.svelte';
import { initUpdates } from '$shell/updates/updates';

const settings = buildSettings();

// Error reporting starts as this module loads, before the router.
startErrorReporting({ dsn: settings.sentryDsn, production: settings.production });

// The update modal and its start-up hook, before the root layout mounts.
setStartupHooks({ initUpdates, rootOverlays: [UpdateAvailableModal] });

// Every game the editor starts shows the crash notice for its uncaught errors.
installGameSeams({ session: { ...gameSeams.session, installGameCrashHandler } });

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
