/**
 * A path ending in "/index.html" is the start page. A path whose percent-encoding is malformed
 * routes with its "%" signs taken literally, so the page it names can report it instead of the
 * router failing to start; every other path routes as it is.
 */
export function rerouteIndexHtml(pathname: string): string | undefined {
	if (pathname.endsWith('/index.html')) return '/';
	try {
		decodeURI(pathname);
	} catch {
		return pathname.replace(/%/g, '%25');
	}
	return undefined;
}
