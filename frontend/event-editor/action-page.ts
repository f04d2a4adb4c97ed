/** Opening an action's page from a list, with the trail that leads to it. */
import { getContext } from 'svelte';
import { get } from 'svelte/store';
import { goto } from '$app/navigation';
import { activeMap } from '$model';
import { getBreadcrumbSource, getShownBreadcrumbPath, trailForNewPage } from './breadcrumb-context';
import { actionPageHref } from './breadcrumb-path';

/** Made while a component initialises (it reads the page's context); the result opens a page. */
export function actionPageOpener(): (actionId: string) => Promise<void> {
	const storyId = getContext<string | undefined>('story_id') ?? '';
	const shown = getShownBreadcrumbPath();
	const source = getBreadcrumbSource();
	return async (actionId) => {
		const mapId = get(activeMap);
		if (!mapId) return;
		await goto(actionPageHref(storyId, mapId, actionId, trailForNewPage(shown, source)));
	};
}
