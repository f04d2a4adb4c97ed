import { env } from '$env/dynamic/public';

/**
 * Settings of the front end. The public environment values come from `_app/env.js`, which the
 * entry page loads before anything else, so one build can be pointed at other services by
 * replacing that file. The others are build settings (`VITE_*` at build time). Every address and
 * key is empty unless configured, and an empty one keeps its service off.
 */
export interface PublicEnv {
	PUBLIC_POSTHOG_HOST?: string;
	PUBLIC_POSTHOG_PROJECT_TOKEN?: string;
	PUBLIC_STANDALONE_GAME_CONTAINER?: string;
	PUBLIC_ASSET_PACK_STARTER_BASE_URL?: string;
}

export function publicEnv(): PublicEnv {
	return env as PublicEnv;
}

export interface BuildSettings {
	/** Error-reporting DSN. */
	sentryDsn: string;
	/** Web address of the analytics service (its UI, not its API). */
	posthogUiHost: string;
	/** "production", "development", ... sent with every analytics event. */
	buildType: string;
	/** Address of the maker's support mailbox and community chat. */
	supportEmail: string;
	communityUrl: string;
	/** Address of the maker's help pages ("" when the build has none). */
	helpUrl: string;
	/** True outside development builds. */
	production: boolean;
}

export function buildSettings(): BuildSettings {
	const vars = import.meta.env;
	return {
		sentryDsn: vars.VITE_SENTRY_DSN ?? '',
		posthogUiHost: vars.VITE_POSTHOG_UI_HOST ?? '',
		buildType: vars.VITE_BUILD_TYPE || vars.MODE,
		supportEmail: vars.VITE_SUPPORT_EMAIL ?? '',
		communityUrl: vars.VITE_COMMUNITY_URL ?? '',
		helpUrl: vars.VITE_HELP_URL ?? '',
		production: !vars.DEV
	};
}
