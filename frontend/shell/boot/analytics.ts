import posthog, { type PostHog } from 'posthog-js';

export interface AnalyticsSettings {
	token: string;
	apiHost: string;
	uiHost: string;
}

/** The part of the analytics client the editor uses. */
export type AnalyticsClient = Pick<PostHog, 'init' | 'register' | 'capture'>;

let started: AnalyticsClient | null = null;

/** The client once started; null while analytics is off (no token or address configured). */
export function analyticsClient(): AnalyticsClient | null {
	return started;
}

export const analyticsDefaults = '2026-01-30';

/**
 * Starts product analytics. Without a token or an API address nothing starts and no request
 * leaves the page.
 */
export function startAnalytics(settings: AnalyticsSettings, client: AnalyticsClient = posthog): boolean {
	if (!settings.token || !settings.apiHost) return false;
	try {
		client.init(settings.token, {
			api_host: settings.apiHost,
			ui_host: settings.uiHost || undefined,
			defaults: analyticsDefaults,
			capture_exceptions: true
		});
		started = client;
		return true;
	} catch (error) {
		console.error('[analytics] start failed:', error);
		return false;
	}
}

export interface SuperProperties {
	build_type: string;
	app_version: string | null;
}

/** The properties every later event carries, also kept when analytics is off. */
let superProperties: SuperProperties | null = null;

export function registeredSuperProperties(): SuperProperties | null {
	return superProperties;
}

export function registerSuperProperties(properties: SuperProperties): void {
	superProperties = { ...properties };
	try {
		started?.register({ ...properties });
	} catch (error) {
		console.error('[analytics] register failed:', error);
	}
}

/** Sends one analytics event when analytics runs. */
export function captureEvent(event: string, properties?: Record<string, unknown>): void {
	try {
		started?.capture(event, properties);
	} catch (error) {
		console.error('[analytics] capture failed:', error);
	}
}

export function resetAnalyticsForTests(): void {
	started = null;
	superProperties = null;
}
