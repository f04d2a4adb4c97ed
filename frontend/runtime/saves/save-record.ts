/**
 * A saved game: the active map and the player's position, every runtime variable, the background
 * music and the snapshot of every map visited in this game. Stored as JSON, one record per slot.
 */
import type { MapSnapshot } from '$model';

/** The one record version this runtime writes and loads. */
export const saveRecordVersion = 2;

export interface SavedVariable {
	id: string;
	/** Absent when the variable's value was undefined. */
	value?: unknown;
}

export interface SaveRecord {
	version: number;
	/** The story's `metadata.storyId`, empty when it has none. */
	storyId: string;
	/** Milliseconds since the Unix epoch at saving. */
	timestamp: number;
	slotId: string;
	label: string;
	activeMapId: string;
	/** World pixels of the player sprite, not rounded. */
	playerPosition: { x: number; y: number };
	variables: SavedVariable[];
	/** Sound key of the background music, null when none played. */
	activeBgMusicId: string | null;
	mapSnapshots: Record<string, MapSnapshot>;
}

/** What a slot list shows of a record. */
export interface SaveSlotSummary {
	slotId: string;
	label: string;
	timestamp: number;
	activeMapId: string;
}

/**
 * The record held in stored JSON text, or null when the text is not JSON, not an object, or of
 * another version (such slots read as empty).
 */
export function parseSaveRecord(text: string | null | undefined): SaveRecord | null {
	if (typeof text !== 'string') return null;
	let value: unknown;
	try {
		value = JSON.parse(text);
	} catch {
		return null;
	}
	if (!value || typeof value !== 'object' || Array.isArray(value)) return null;
	const record = value as Partial<SaveRecord>;
	if (record.version !== saveRecordVersion || !isWellFormed(record)) return null;
	return { ...record, storyId: typeof record.storyId === 'string' ? record.storyId : '' } as SaveRecord;
}

const isObject = (value: unknown): value is Record<string, unknown> =>
	!!value && typeof value === 'object' && !Array.isArray(value);

/** The fields a load relies on have their types (a record without `storyId` loads into any story). */
function isWellFormed(record: Partial<SaveRecord>): boolean {
	const position = record.playerPosition;
	return (
		typeof record.slotId === 'string' &&
		typeof record.activeMapId === 'string' &&
		(record.storyId === undefined || typeof record.storyId === 'string') &&
		isObject(position) &&
		Number.isFinite(position.x) &&
		Number.isFinite(position.y) &&
		Array.isArray(record.variables) &&
		record.variables.every((entry) => isObject(entry) && typeof entry.id === 'string') &&
		(record.activeBgMusicId === undefined ||
			record.activeBgMusicId === null ||
			typeof record.activeBgMusicId === 'string') &&
		isObject(record.mapSnapshots) &&
		Object.values(record.mapSnapshots).every(isObject)
	);
}

/** The slot list's line of a record. */
export function summariseSaveRecord(record: SaveRecord): SaveSlotSummary {
	const { slotId, label, timestamp, activeMapId } = record;
	return { slotId, label, timestamp, activeMapId };
}

/** The record as stored: compact JSON. */
export function serialiseSaveRecord(record: SaveRecord): string {
	return JSON.stringify(record);
}
