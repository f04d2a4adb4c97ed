/**
 * URLs for what the previews draw and play. References resolve for the project folder of the page
 * (context "folder_name", else the open project); without any folder the reference is taken as a
 * URL already, as in the player.
 */
import { get } from 'svelte/store';
import { resolveAssetUrl, isLoadableReference } from '$assets/registry/asset-urls';
import { activeProjectFolder } from '$shell/hub/catalog';

/** The folder references resolve in: the page's, else the open project's, else none. */
export function previewFolder(contextFolder: string | undefined): string {
	return contextFolder || get(activeProjectFolder) || '';
}

/** A loadable URL for a reference, or null when it cannot be resolved. */
export async function resolvePreviewUrl(reference: string, folder: string): Promise<string | null> {
	if (!reference) return null;
	if (!folder) return reference;
	try {
		return await resolveAssetUrl(reference, folder);
	} catch (error) {
		console.warn('[assets] Could not resolve a preview', reference, error);
		return null;
	}
}

/**
 * A URL an audio element can play. The desktop view's media element cannot read the asset scheme,
 * so anything but a "blob:" or "data:" URL is fetched into an object URL (`owned`: revoke it when
 * done); a failed fetch leaves the URL as it is.
 */
export async function playableAudioUrl(url: string): Promise<{ url: string; owned: boolean }> {
	if (isLoadableReference(url)) return { url, owned: false };
	try {
		const response = await fetch(url);
		if (!response.ok) throw new Error(`status ${response.status}`);
		return { url: URL.createObjectURL(await response.blob()), owned: true };
	} catch (error) {
		console.warn('[assets] Could not fetch a sound for its preview', url, error);
		return { url, owned: false };
	}
}
