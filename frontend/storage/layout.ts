/**
 * The project folder layout and the rule for names that callers pass in.
 *
 *   <projects root>/qm_<projectId>_<slug>/story.json
 *                                        /story.backup-schema-v<N>.json
 *                                        /assets/   /plugins/   /saves/
 */
import { editorVersion, latestStorySchemaVersion } from '$model/schema-version';
import type { AssetData } from './types';

export const projectsDirName = 'projects';
export const assetsDirName = 'assets';
export const pluginsDirName = 'plugins';
export const storyFileName = 'story.json';
export const pluginFileSuffix = '.qm-maker.js';

export function storyBackupFileName(schemaVersion: number): string {
	return `story.backup-schema-v${schemaVersion}.json`;
}

/** Two-space JSON, no trailing newline. */
export function serializeStory(story: unknown): string {
	return JSON.stringify(story, null, 2);
}

/**
 * A `story.json` that is there but cannot be used: it could not be read, or it is not JSON.
 * `reason` says which, in one line; the file itself is never touched.
 */
export class StoryFileError extends Error {
	readonly reason: string;
	constructor(reason: string, options?: { cause?: unknown }) {
		super(reason, options);
		this.name = 'StoryFileError';
		this.reason = reason;
	}
}

/** The one-line text of an error from reading or parsing a file, cut to a readable length. */
function errorLine(error: unknown): string {
	const text = error instanceof Error ? error.message : String(error);
	const line = text.replace(/\s+/g, ' ').trim();
	return line.length > 200 ? `${line.slice(0, 199)}…` : line;
}

/** Why a `story.json` whose whole content is `null` cannot be opened. */
export const storyHoldsNothingText = `${storyFileName} holds no story.`;

/**
 * The story of a `story.json` text. A leading byte-order mark (some text editors save one) is
 * not part of the JSON. Text that is not JSON, or is
 * `null`, throws `StoryFileError` with the reason.
 */
export function parseStoryText(text: string): unknown {
	let story: unknown;
	try {
		story = JSON.parse(text.charCodeAt(0) === 0xfeff ? text.slice(1) : text);
	} catch (error) {
		throw new StoryFileError(`${storyFileName} is not valid JSON: ${errorLine(error)}`, { cause: error });
	}
	// A file holding `null` is there but empty of a story: it must not read as a missing file.
	if (story === null) throw new StoryFileError(storyHoldsNothingText);
	return story;
}

/** A failure to read `story.json` as a `StoryFileError` (one already is one stays as it is). */
export function storyReadError(error: unknown): StoryFileError {
	if (error instanceof StoryFileError) return error;
	return new StoryFileError(`${storyFileName} could not be read: ${errorLine(error)}`, { cause: error });
}

/**
 * Joins an absolute folder path and checked name segments in the page, without a bridge call.
 * The separator is the one the folder path uses: "\" only for a path without any "/".
 */
export function joinPath(base: string, ...segments: string[]): string {
	const separator = base.includes('/') || !base.includes('\\') ? '/' : '\\';
	let path = base;
	for (const segment of segments) {
		if (segment === '') continue;
		path = path.endsWith(separator) ? path + segment : path + separator + segment;
	}
	return path;
}

/**
 * A project folder name is one path segment: not empty, not "." or "..", without "/", "\" or
 * NUL. Folder names come from page addresses, so this is what keeps "delete project" inside the
 * projects root.
 */
export function isValidFolderName(folder: unknown): folder is string {
	return (
		typeof folder === 'string' &&
		folder !== '' &&
		folder !== '.' &&
		folder !== '..' &&
		!/[/\\\0]/.test(folder)
	);
}

/**
 * The segments of a file name or asset reference inside its folder: a relative path with no
 * empty, "." or ".." segment and no NUL ("/" and "\" both separate). Null when refused.
 */
export function relativeSegments(name: unknown): string[] | null {
	if (typeof name !== 'string' || name === '' || name.includes('\0')) return null;
	const segments = name.split(/[/\\]/);
	if (segments.some((segment) => segment === '' || segment === '.' || segment === '..')) return null;
	return segments;
}

export class InvalidStorageNameError extends Error {
	constructor(kind: 'project folder' | 'file', name: unknown) {
		super(`Invalid ${kind} name "${String(name)}".`);
		this.name = 'InvalidStorageNameError';
	}
}

export function checkFolderName(folder: unknown): string {
	if (!isValidFolderName(folder)) throw new InvalidStorageNameError('project folder', folder);
	return folder;
}

export function checkFileName(name: unknown): string[] {
	const segments = relativeSegments(name);
	if (!segments) throw new InvalidStorageNameError('file', name);
	return segments;
}

/** The bytes of asset data (a blob or file is read first). */
export async function toBytes(data: AssetData): Promise<Uint8Array> {
	if (data instanceof Uint8Array) return data;
	if (data instanceof ArrayBuffer) return new Uint8Array(data);
	return new Uint8Array(await data.arrayBuffer());
}

/**
 * A shallow copy of the story whose `metadata` (a copy; empty when absent) carries this editor's
 * version and the current schema version. The caller's object is left alone.
 */
export function stampStoryVersion<T>(story: T): T {
	const source = (typeof story === 'object' && story !== null ? story : {}) as Record<string, unknown>;
	const metadata = source.metadata;
	return {
		...source,
		metadata: {
			...(typeof metadata === 'object' && metadata !== null ? metadata : {}),
			qmMakerVersion: editorVersion,
			schemaVersion: latestStorySchemaVersion
		}
	} as T;
}
