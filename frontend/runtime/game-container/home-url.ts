/**
 * Where the crash dialog's "Go back home" leads: the editor's start page, or in the standalone
 * player the exported game's own page (the export may be hosted under any path, or opened as a
 * file, and holds no editor): the folder the page was loaded from, or its "index.html" when the
 * page was opened by that name.
 */
export function gameHomeUrl(pageUrl: string, standalone: boolean): string {
	if (!standalone) return '/editor';
	const url = new URL(pageUrl);
	url.search = '';
	url.hash = '';
	if (!url.pathname.endsWith('/index.html'))
		url.pathname = url.pathname.slice(0, url.pathname.lastIndexOf('/') + 1);
	return url.href;
}
