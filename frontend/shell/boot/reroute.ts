/** A path ending in "/index.html" is the start page; every other path routes as it is. */
export function rerouteIndexHtml(pathname: string): string | undefined {
	return pathname.endsWith('/index.html') ? '/' : undefined;
}
