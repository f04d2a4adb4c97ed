/** Displaying a reference: a "blob:" or "data:" URL is loadable as it is; anything else is looked up. */
import { loadAssetUrl } from '$runtime/asset-urls';

export function isLoadableReference(reference: string): boolean {
	return /^(blob:|data:)/i.test(reference);
}

/** A URL the page can load for a reference of the folder, or null. */
export async function resolveAssetUrl(reference: string, folder: string): Promise<string | null> {
	if (!reference) return null;
	if (isLoadableReference(reference)) return reference;
	return loadAssetUrl(reference, folder);
}

/** A URL an `<audio>` element can play, and how to let it go when it is no longer shown. */
export interface PlayableAudio {
	url: string;
	release(): void;
}

/**
 * A URL an `<audio>` element plays. The desktop's asset scheme cannot feed a media element, so a
 * URL with a scheme other than "blob:" or "data:" is fetched and handed over as an object URL
 * (released by `release`); when the fetch fails the URL itself is tried.
 */
export async function playableAudioUrl(url: string): Promise<PlayableAudio> {
	const keep = { url, release: () => {} };
	if (!url || isLoadableReference(url) || !/^[a-z][a-z0-9+.-]*:/i.test(url)) return keep;
	try {
		const response = await fetch(url);
		if (!response.ok) return keep;
		const objectUrl = URL.createObjectURL(await response.blob());
		return { url: objectUrl, release: () => URL.revokeObjectURL(objectUrl) };
	} catch (error) {
		console.warn('[assets] Could not read the audio file, playing its URL', url, error);
		return keep;
	}
}
