import { redirect } from '@sveltejs/kit';
import { playerRedirectTarget } from '$runtime/standalone/player-paths';

// The player's one page is prerendered into index.html and renders in the browser only.
export const ssr = false;
export const prerender = true;

// A path naming the editor's player route leads to the player's own start page.
export const load = ({ url }: { url: URL }) => {
	const target = playerRedirectTarget(url.pathname);
	if (target) redirect(302, target);
};
