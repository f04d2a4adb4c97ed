/** Opening an action's page from a list, with the trail that leads to it. */
import { getContext } from 'svelte';
import { get } from 'svelte/store';
import { goto } from '$app/navigation';
import { activeMap } from '$model';
import { encodeBreadcrumbPath, type BreadcrumbPath, type BreadcrumbSource } from './breadcrumb-path';

/** Made while a component initialises (it reads the page's context); the result opens a page. */
export function actionPageOpener(): (actionId: string) => void {
	const storyId = getContext<string | undefined>('story_id') ?? '';
	const shown = getContext<{ path: BreadcrumbPath | null } | undefined>('breadcrumb_path');
	const source = getContext<(() => BreadcrumbSource | null) | undefined>('sidebar_breadcrumb_source');
	return (actionId) => {
		const mapId = get(activeMap);
		if (!mapId) return;
		const listSource = source?.() ?? null;
		const trail = shown?.path ?? (listSource ? { source: listSource, segments: [] } : null);
		const query = trail ? `?bc=${encodeBreadcrumbPath(trail)}` : '';
		goto(
			`/editor/${encodeURIComponent(storyId)}/maps/${encodeURIComponent(mapId)}/${encodeURIComponent(actionId)}${query}`
		);
	};
}
