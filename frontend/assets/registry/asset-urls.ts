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
