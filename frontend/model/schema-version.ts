/** Version of the editor, stamped into every saved story. */
export const editorVersion = '0.25.0';

/** Schema version written by this editor, and the highest one it opens. */
export const latestStorySchemaVersion = 3;

function isRecord(value: unknown): value is Record<string, unknown> {
	return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * Schema version of a story document. Anything but a non-negative integer in
 * `metadata.schemaVersion` (a missing key, a string, -1, 2.5) reads as 0.
 */
export function getStorySchemaVersion(story: unknown): number {
	const metadata = isRecord(story) ? story.metadata : undefined;
	const version = isRecord(metadata) ? metadata.schemaVersion : undefined;
	return typeof version === 'number' && Number.isInteger(version) && version >= 0 ? version : 0;
}

/** Whether this editor can open the story (its schema is not newer than ours). */
export function isSupportedStorySchema(story: unknown): boolean {
	return getStorySchemaVersion(story) <= latestStorySchemaVersion;
}

/** A story written by a newer editor than this one. */
export class UnsupportedStorySchemaVersionError extends Error {
	readonly schemaVersion: number;
	readonly latestSchemaVersion: number;

	constructor(schemaVersion: number, latestSchemaVersion = latestStorySchemaVersion) {
		super(
			`This project uses story schema version ${schemaVersion}, but this version of QM Maker only supports up to ${latestSchemaVersion}.`
		);
		this.name = 'UnsupportedStorySchemaVersionError';
		this.schemaVersion = schemaVersion;
		this.latestSchemaVersion = latestSchemaVersion;
	}
}
