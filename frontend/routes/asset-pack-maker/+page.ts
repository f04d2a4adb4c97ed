import { redirect } from '@sveltejs/kit';
import type { PageLoad } from './$types';

// The maker opens on the pack's details page.
export const load: PageLoad = () => {
	redirect(307, '/asset-pack-maker/asset-pack-settings');
};
