import * as Sentry from '@sentry/sveltekit';
import type { HandleClientError } from '@sveltejs/kit';

export interface ErrorReportingSettings {
	dsn: string;
	/** Reports are only sent outside development builds. */
	production: boolean;
}

type SentryInit = (options: Sentry.BrowserOptions) => unknown;

let started = false;

/**
 * Starts error reporting with the SDK's default SvelteKit integrations. Without a DSN nothing
 * starts and no request leaves the page.
 */
export function startErrorReporting(
	settings: ErrorReportingSettings,
	init: SentryInit = Sentry.init
): boolean {
	if (!settings.dsn) return false;
	try {
		init({
			dsn: settings.dsn,
			// Log capture is on by default in this SDK version.
			enabled: settings.production
		});
		started = true;
		return true;
	} catch (error) {
		console.error('[errors] error reporting failed to start:', error);
		return false;
	}
}

export function errorReportingStarted(): boolean {
	return started;
}

/** Routing and loading errors: reported when reporting runs, otherwise written to the console. */
export function createHandleError(): HandleClientError {
	const report = Sentry.handleErrorWithSentry<HandleClientError>();
	return (input) => {
		if (started) return report(input);
		// A missing page is expected and shows the error page without noise.
		if (input.status >= 400 && input.status < 500) return;
		console.error('[router] unexpected error:', input.error);
	};
}
