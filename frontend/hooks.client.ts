import type { ClientInit, HandleClientError } from '@sveltejs/kit';
import { createHandleError, startErrorReporting } from '$shell/boot/error-reporting';
import { initClient } from '$shell/boot/init-client';
import { buildSettings, publicEnv } from '$shell/boot/settings';

const settings = buildSettings();

// Error reporting starts as this module loads, before the router.
startErrorReporting({ dsn: settings.sentryDsn, production: settings.production });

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
