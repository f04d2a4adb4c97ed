/** Paths inside the maker's workspace: relative, "/"-separated, never climbing out of it. */

/**
 * Splits at every run of "/" and "\", trims the parts, drops empty ones and joins them with "/".
 * Fails with "Invalid OPFS path: <path>" when nothing remains or a part is "..": a name that merely
 * contains two dots ("a..b.png") is a valid name.
 */
export function normalizeOpfsPath(path: string): string {
	const parts = String(path ?? '')
		.split(/[\\/]+/)
		.map((part) => part.trim())
		.filter((part) => part !== '');
	if (parts.length === 0 || parts.includes('..')) throw new Error(`Invalid OPFS path: ${path}`);
	return parts.join('/');
}

/** The folders of a normalised path and its last part. */
export function splitWorkspacePath(path: string): { folders: string[]; name: string } {
	const parts = normalizeOpfsPath(path).split('/');
	return { folders: parts.slice(0, -1), name: parts[parts.length - 1] };
}
