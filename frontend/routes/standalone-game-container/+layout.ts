import { redirect } from '@sveltejs/kit';
import { standaloneRedirectTarget } from '$shell/layout/standalone-redirect';
import type { LayoutLoad } from './$types';

export const load: LayoutLoad = ({ url }) => {
	const target = standaloneRedirectTarget(url.pathname);
	if (target) redirect(302, target);
};
