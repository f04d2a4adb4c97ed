/**
 * The last change of the pack when the page goes away before it was written. The workspace's files
 * are written asynchronously and a page being unloaded does not wait for them, so the project is
 * also kept, synchronously, in the page's local storage; the next visit writes it to the workspace.
 */
const unsavedKey = 'qm-asset-pack-maker-unsaved';

function storage(): Storage | null {
	try {
		return typeof localStorage === 'undefined' ? null : localStorage;
	} catch {
		return null;
	}
}

export function rememberUnsavedManifest(manifest: unknown): void {
	try {
		storage()?.setItem(unsavedKey, JSON.stringify(manifest));
	} catch (error) {
		console.warn('[asset-packs] Could not keep the unsaved pack:', error);
	}
}

/** Forgets the kept project; with `written`, only when that is what was kept. */
export function forgetUnsavedManifest(written?: unknown): void {
	const kept = storage();
	if (!kept) return;
	if (written !== undefined && kept.getItem(unsavedKey) !== JSON.stringify(written)) return;
	kept.removeItem(unsavedKey);
}

/** The kept project, parsed; null when there is none or it is damaged. */
export function unsavedManifest(): unknown {
	const text = storage()?.getItem(unsavedKey);
	if (!text) return null;
	try {
		return JSON.parse(text) as unknown;
	} catch {
		storage()?.removeItem(unsavedKey);
		return null;
	}
}
