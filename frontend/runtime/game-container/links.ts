/**
 * Addresses the in-game overlay links to. All are build settings (`VITE_*`); an empty one hides
 * its link where the overlay can do without it.
 */

/** The game-hosting site's base address; share links are "<base>/embed/<story id>". */
export function gameHostingBaseUrl(): string {
	return (import.meta.env.VITE_GAME_HOSTING_URL ?? '').replace(/\/+$/, '');
}

/** The maker's product page. */
export function productPageUrl(): string {
	return import.meta.env.VITE_PRODUCT_URL ?? '';
}

export function supportEmail(): string {
	return import.meta.env.VITE_SUPPORT_EMAIL ?? '';
}

export function communityUrl(): string {
	return import.meta.env.VITE_COMMUNITY_URL ?? '';
}

/** The share link of a story. */
export function shareLinkFor(storyId: string | undefined): string {
	return `${gameHostingBaseUrl()}/embed/${storyId ?? ''}`;
}

/** `url` when it is an absolute http or https address, else null (it is then shown as text). */
export function safeLinkUrl(url: string | null | undefined): string | null {
	if (!url) return null;
	try {
		const parsed = new URL(url.trim());
		return parsed.protocol === 'http:' || parsed.protocol === 'https:' ? parsed.href : null;
	} catch {
		return null;
	}
}

export interface ShareData {
	title: string;
	text: string;
	url: string;
}

/** Whether the browser can share. */
export function canShare(): boolean {
	return typeof navigator !== 'undefined' && typeof navigator.share === 'function';
}

/**
 * Shares a game through the browser. A cancelled share or a browser without sharing is no error;
 * a failing share is logged. Answers whether the share went through.
 */
export async function shareGame(data: ShareData): Promise<boolean> {
	if (!canShare()) return false;
	try {
		await navigator.share(data);
		return true;
	} catch (error) {
		if (!(error instanceof DOMException && error.name === 'AbortError'))
			console.warn('[game] Could not share the game', error);
		return false;
	}
}
