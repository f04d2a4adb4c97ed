/**
 * The story the hub read to check it just before opening its project, handed to the workspace so
 * a large story is not read and parsed twice in a row. Taken once, only for the same folder and
 * only within a few seconds of the read; otherwise the workspace reads the file itself.
 */
export const handOverMaxAgeMs = 10_000;

let handed: { folder: string; story: unknown; at: number } | null = null;

export function handOverStory(folder: string, story: unknown, now = Date.now()): void {
	handed = { folder, story, at: now };
}

/** The handed-over story of the folder, or undefined; whatever was handed over is gone after this. */
export function takeHandedOverStory(folder: string, now = Date.now()): unknown {
	const taken = handed;
	handed = null;
	if (!taken || taken.folder !== folder || now - taken.at > handOverMaxAgeMs || now < taken.at)
		return undefined;
	return taken.story;
}
