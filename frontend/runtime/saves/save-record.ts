/**
 * A saved game: the active map and the player's position, every runtime variable, the background
 * music and the snapshot of every map visited in this game. Stored as JSON, one record per slot.
 *
 * Records come back from files anyone may have written (a project's saves folder travels with the
 * project): every field is read by its type. A record missing what a load needs is damaged and
 * says why; fields that only decorate the list (label, time) fall back to defaults; entries of the
 * lists that are not what they should be are left out.
 */
import type { MapSnapshot } from '$model';
import { maxSaveFileBytes, shownLabel } from '$model/limits';
import { isValidSlotId } from './slot-id';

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
	/**
	 * Where the record is kept when that is not the slot's own place (a copied file, another slot's
	 * key); the storage takes it back in `load` and `delete`. Absent for the slot's own place.
	 */
	source?: string;
	/** A newer record names the same slot: this one is listed as its duplicate. */
	duplicate?: boolean;
	/** Why the record cannot be loaded; set for a record that is listed but damaged. */
	damaged?: string;
}

/** A stored record read: the record, or why it cannot be loaded. */
export type SaveReading = { record: SaveRecord } | { damaged: string };

export const saveTooLargeText = `The save file is larger than ${Math.round(maxSaveFileBytes / (1024 * 1024))} MB.`;
export const saveNotJsonText = 'The save file is not valid JSON.';
export const saveOtherVersionText = 'The save was made by another version of the game.';

const isObject = (value: unknown): value is Record<string, unknown> =>
	!!value && typeof value === 'object' && !Array.isArray(value);

const isFiniteNumber = (value: unknown): value is number =>
	typeof value === 'number' && Number.isFinite(value);

const damagedField = (field: string) => ({
	damaged: `The save file is damaged: "${field}" is missing or wrong.`
});

/** A value a runtime variable can hold: text, a finite number or true/false. */
function isVariableValue(value: unknown): boolean {
	return typeof value === 'string' || typeof value === 'boolean' || isFiniteNumber(value);
}

function readVariables(value: unknown[]): SavedVariable[] {
	const variables: SavedVariable[] = [];
	for (const entry of value) {
		if (!isObject(entry) || typeof entry.id !== 'string') continue;
		if (entry.value === undefined) variables.push({ id: entry.id });
		else if (isVariableValue(entry.value)) variables.push({ id: entry.id, value: entry.value });
	}
	return variables;
}

function readSnapshot(mapId: string, value: Record<string, unknown>): MapSnapshot {
	const spawnedNPCs: MapSnapshot['spawnedNPCs'] = [];
	for (const npc of Array.isArray(value.spawnedNPCs) ? value.spawnedNPCs : []) {
		if (!isObject(npc) || !isFiniteNumber(npc.x) || !isFiniteNumber(npc.y)) continue;
		spawnedNPCs.push({
			inGameCharacterId: typeof npc.inGameCharacterId === 'string' ? npc.inGameCharacterId : '',
			characterId: typeof npc.characterId === 'string' ? npc.characterId : '',
			x: npc.x,
			y: npc.y
		});
	}
	const activeStoryEvents: MapSnapshot['activeStoryEvents'] = [];
	for (const event of Array.isArray(value.activeStoryEvents) ? value.activeStoryEvents : []) {
		if (!isObject(event) || !isObject(event.actionParams)) continue;
		activeStoryEvents.push({
			instanceId: typeof event.instanceId === 'string' ? event.instanceId : '',
			actionParams: event.actionParams,
			playCount: isFiniteNumber(event.playCount) && event.playCount >= 0 ? event.playCount : 0
		});
	}
	return { ...value, mapId, spawnedNPCs, activeStoryEvents, removedStoryEventInstanceIds: [] } as MapSnapshot;
}

/** Reads a stored record field by field; anything it cannot load with says why. */
export function readSaveRecord(text: string | null | undefined): SaveReading {
	if (typeof text !== 'string') return { damaged: 'The save is empty.' };
	if (text.length > maxSaveFileBytes) return { damaged: saveTooLargeText };
	let value: unknown;
	try {
		value = JSON.parse(text);
	} catch {
		return { damaged: saveNotJsonText };
	}
	if (!isObject(value)) return { damaged: saveNotJsonText };
	if (value.version !== saveRecordVersion) return { damaged: saveOtherVersionText };
	if (!isValidSlotId(value.slotId)) return damagedField('slotId');
	if (value.storyId !== undefined && typeof value.storyId !== 'string') return damagedField('storyId');
	if (typeof value.activeMapId !== 'string') return damagedField('activeMapId');
	const position = value.playerPosition;
	if (!isObject(position) || !isFiniteNumber(position.x) || !isFiniteNumber(position.y))
		return damagedField('playerPosition');
	if (!Array.isArray(value.variables)) return damagedField('variables');
	if (!isObject(value.mapSnapshots)) return damagedField('mapSnapshots');
	const mapSnapshots: Record<string, MapSnapshot> = {};
	for (const [mapId, snapshot] of Object.entries(value.mapSnapshots))
		if (isObject(snapshot)) mapSnapshots[mapId] = readSnapshot(mapId, snapshot);
	const label = value.label;
	return {
		record: {
			...value,
			version: saveRecordVersion,
			storyId: value.storyId ?? '',
			timestamp: isFiniteNumber(value.timestamp) ? value.timestamp : 0,
			slotId: value.slotId,
			label:
				typeof label === 'string'
					? label
					: typeof label === 'number' || typeof label === 'boolean'
						? String(label)
						: '',
			activeMapId: value.activeMapId,
			playerPosition: { x: position.x, y: position.y },
			variables: readVariables(value.variables),
			activeBgMusicId: typeof value.activeBgMusicId === 'string' ? value.activeBgMusicId : null,
			mapSnapshots
		} as SaveRecord
	};
}

/**
 * The record held in stored JSON text, or null when the text is not JSON, not an object, of
 * another version or missing what a load needs (such slots read as empty).
 */
export function parseSaveRecord(text: string | null | undefined): SaveRecord | null {
	const reading = readSaveRecord(text);
	return 'record' in reading ? reading.record : null;
}

/** The slot list's line of a record; its label cut to a length a list can show. */
export function summariseSaveRecord(record: SaveRecord): SaveSlotSummary {
	const { slotId, label, timestamp, activeMapId } = record;
	return { slotId, label: shownLabel(label), timestamp, activeMapId };
}

/** One stored record as a storage found it: its place and what was read there. */
export interface StoredSave {
	/** The slot id the place belongs to (from the file name or key), or null when it names none. */
	placeSlotId: string | null;
	/** The place itself (file name or key), given back as `source` when the record is not the slot's own. */
	place: string;
	reading: SaveReading;
}

/**
 * The slot list of what a storage found: every readable record once; of records naming the same
 * slot the newest is the slot and the others are listed as its duplicates; a damaged record is
 * listed under its place's slot id with why (or left out with a warning when its place names none).
 */
export function summariseStoredSaves(found: readonly StoredSave[]): SaveSlotSummary[] {
	const slots: SaveSlotSummary[] = [];
	const bySlot = new Map<string, SaveSlotSummary[]>();
	for (const { placeSlotId, place, reading } of found) {
		if ('damaged' in reading) {
			if (placeSlotId === null) {
				console.warn('[saves] Leaving out a damaged save:', place, reading.damaged);
				continue;
			}
			slots.push({
				slotId: placeSlotId,
				label: '',
				timestamp: 0,
				activeMapId: '',
				damaged: reading.damaged,
				source: place
			});
			continue;
		}
		const summary = summariseSaveRecord(reading.record);
		if (placeSlotId !== summary.slotId) summary.source = place;
		const group = bySlot.get(summary.slotId) ?? [];
		group.push(summary);
		bySlot.set(summary.slotId, group);
		slots.push(summary);
	}
	for (const group of bySlot.values()) {
		if (group.length < 2) continue;
		// The newest is the slot; on a tie the slot's own place wins.
		const newest = group.reduce((best, entry) =>
			entry.timestamp > best.timestamp || (entry.timestamp === best.timestamp && !entry.source && best.source)
				? entry
				: best
		);
		for (const entry of group) if (entry !== newest) entry.duplicate = true;
	}
	return slots;
}

/** The record as stored: compact JSON. */
export function serialiseSaveRecord(record: SaveRecord): string {
	return JSON.stringify(record);
}
