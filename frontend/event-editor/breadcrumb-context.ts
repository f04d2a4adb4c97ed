/**
 * The page contexts of the trail: the source of the lists inside a `BreadcrumbSourceProvider` (the
 * start list, or a story event's list) and the trail of the action page being shown (that action
 * appended), from which pages opened inside it continue.
 */
import { getContext, setContext } from 'svelte';
import type { BreadcrumbPath, BreadcrumbSource } from './breadcrumb-path';

const sourceKey = 'sidebar_breadcrumb_source';
const pathKey = 'breadcrumb_path';

export function setBreadcrumbSource(source: () => BreadcrumbSource | null): void {
	setContext(sourceKey, source);
}

export function getBreadcrumbSource(): (() => BreadcrumbSource | null) | undefined {
	return getContext<(() => BreadcrumbSource | null) | undefined>(sourceKey);
}

export interface ShownBreadcrumbPath {
	readonly path: BreadcrumbPath | null;
}

export function setShownBreadcrumbPath(shown: ShownBreadcrumbPath): void {
	setContext(pathKey, shown);
}

export function getShownBreadcrumbPath(): ShownBreadcrumbPath | undefined {
	return getContext<ShownBreadcrumbPath | undefined>(pathKey);
}

/** The trail of a page opened from a list here (the shown page's, else the list's source), or null. */
export function trailForNewPage(
	shown: ShownBreadcrumbPath | undefined,
	source: (() => BreadcrumbSource | null) | undefined
): BreadcrumbPath | null {
	if (shown?.path) return shown.path;
	const listSource = source?.() ?? null;
	return listSource ? { source: listSource, segments: [] } : null;
}
