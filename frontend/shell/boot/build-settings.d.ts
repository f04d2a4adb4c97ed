/// <reference types="vite/client" />

interface ImportMetaEnv {
	readonly VITE_SENTRY_DSN?: string;
	readonly VITE_POSTHOG_UI_HOST?: string;
	readonly VITE_BUILD_TYPE?: string;
	readonly VITE_SUPPORT_EMAIL?: string;
	readonly VITE_COMMUNITY_URL?: string;
	readonly VITE_GAME_HOSTING_NAME?: string;
	readonly VITE_GAME_HOSTING_UPLOAD_GUIDE_URL?: string;
}

interface ImportMeta {
	readonly env: ImportMetaEnv;
}
