import type { Component } from 'svelte';

/**
 * What later parts of the editor plug into start-up. Each starts empty: nothing runs and nothing
 * is shown until its owner registers itself here.
 */
export interface StartupHooks {
	/** Started by `initClient` and not awaited (the asset-pack open listener). */
	assetPackOpenListener: () => Promise<void>;
	/** Called once when the root layout mounts (update checks). */
	initUpdates: () => void | Promise<void>;
	/** Application-wide components the root layout renders after the page (update modal, key handlers). */
	rootOverlays: Component[];
}

const empty = (): StartupHooks => ({
	assetPackOpenListener: async () => {},
	initUpdates: () => {},
	rootOverlays: []
});

export const startupHooks: StartupHooks = empty();

export function setStartupHooks(hooks: Partial<StartupHooks>): void {
	Object.assign(startupHooks, hooks);
}

export function resetStartupHooks(): void {
	Object.assign(startupHooks, empty());
}
