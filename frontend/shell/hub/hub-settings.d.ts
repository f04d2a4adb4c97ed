/// <reference types="vite/client" />

interface ImportMetaEnv {
	/** Address of the maker's issue tracker (bug reports and feature requests). */
	readonly VITE_ISSUE_TRACKER_URL?: string;
}
