/**
 * The game-hosting site the export's hint names, and its guide to uploading a web game. Both are
 * build settings (`VITE_GAME_HOSTING_NAME`, `VITE_GAME_HOSTING_UPLOAD_GUIDE_URL`); without a name
 * the hint speaks of "a game-hosting site", without a web address the name is plain text.
 */
import { safeLinkUrl } from '$runtime/game-container/links';

export interface GameHostingHint {
	name: string;
	/** An http or https address, or null. */
	guideUrl: string | null;
}

export function gameHostingHint(
	env: { VITE_GAME_HOSTING_NAME?: string; VITE_GAME_HOSTING_UPLOAD_GUIDE_URL?: string } = import.meta.env
): GameHostingHint {
	const name = (env.VITE_GAME_HOSTING_NAME ?? '').trim();
	return name
		? { name, guideUrl: safeLinkUrl(env.VITE_GAME_HOSTING_UPLOAD_GUIDE_URL) }
		: { name: 'a game-hosting site', guideUrl: null };
}
