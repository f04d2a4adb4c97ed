/// <reference types="vite/client" />

interface ImportMetaEnv {
	readonly VITE_GAME_HOSTING_URL?: string;
	readonly VITE_PRODUCT_URL?: string;
	readonly VITE_SUPPORT_EMAIL?: string;
	readonly VITE_COMMUNITY_URL?: string;
}
