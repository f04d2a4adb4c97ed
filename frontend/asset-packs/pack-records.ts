/**
 * Reading the records of a pack's collections by type. A pack comes from a stranger: a record that
 * is not an object, or whose id or name is not text, is skipped; a known field of the wrong type is
 * left out. Each is reported as one warning line, and nothing here throws.
 */
import { displayEntryName } from './pack-paths';
import { keepWithinStoryDepth } from './pack-record-depth';
import type { PackCollectionKey } from './pack-format';

type FieldKind =
	| 'string'
	| 'number'
	| 'boolean'
	| 'object'
	| 'object or null'
	| 'string or null'
	| 'list of strings'
	| 'list of records'
	| 'map of strings';

type FieldTable = Readonly<Record<string, FieldKind>>;

const packMetadataField: FieldTable = { metadata: 'object' };
const frameFields: FieldTable = {
	frameWidth: 'number',
	frameHeight: 'number',
	frameRate: 'number',
	margin: 'number',
	spacing: 'number'
};

/** The fields the editor reads of each collection's records, with the type each must have. */
const recordFields: Readonly<Record<PackCollectionKey, FieldTable>> = {
	images: { url: 'string', hidden: 'boolean', ...packMetadataField },
	animations: { url: 'string', hidden: 'boolean', ...frameFields, ...packMetadataField },
	audio: { key: 'string', hidden: 'boolean', ...packMetadataField },
	tilesets: { src: 'string', tileSize: 'number', ...packMetadataField },
	autotiles: {
		terrainSrc: 'string',
		autoTilesetSrc: 'string',
		tileSize: 'number',
		terrainMode: 'string',
		...packMetadataField
	},
	mapObjects: {
		src: 'string',
		type: 'string',
		collisionBox: 'object or null',
		animationConfig: 'object',
		depthOrigin: 'number',
		...packMetadataField
	},
	npcs: {
		key: 'string',
		description: 'string',
		animations: 'list of strings',
		animationSet: 'map of strings',
		portraits: 'list of records',
		dialogueSoundProfiles: 'list of records',
		...packMetadataField
	}
};

/** Fields of the records inside an NPC's lists. */
const nestedFields: Readonly<Record<'portraits' | 'dialogueSoundProfiles', FieldTable>> = {
	portraits: {
		id: 'string',
		name: 'string',
		key: 'string',
		sourceType: 'string',
		assetId: 'string or null',
		src: 'string',
		animationConfig: 'object'
	},
	dialogueSoundProfiles: {
		id: 'string',
		name: 'string',
		key: 'string',
		audioIds: 'list of strings',
		characterInterval: 'number',
		minPitch: 'number',
		maxPitch: 'number',
		volume: 'number',
		stopPreviousSource: 'boolean',
		skipSilentSpaces: 'boolean',
		skipSilentNewLines: 'boolean',
		silentCharacters: 'string'
	}
};

export type PackRecord = Record<string, unknown> & { id: string; name?: string };

export const isPlainObject = (value: unknown): value is Record<string, unknown> =>
	typeof value === 'object' && value !== null && !Array.isArray(value);

/** Longest record id accepted. The pack maker's ids are a category word, "-" and 8 digits. */
export const maxPackRecordIdLength = 128;

// eslint-disable-next-line no-control-regex
const controlCharacters = /[\u0000-\u001f\u007f]/;

function hasKind(value: unknown, kind: FieldKind): boolean {
	switch (kind) {
		case 'string':
			return typeof value === 'string';
		case 'number':
			return typeof value === 'number' && Number.isFinite(value);
		case 'boolean':
			return typeof value === 'boolean';
		case 'object':
			return isPlainObject(value);
		case 'object or null':
			return value === null || isPlainObject(value);
		case 'string or null':
			return value === null || typeof value === 'string';
		case 'list of strings':
		case 'list of records':
			return Array.isArray(value);
		case 'map of strings':
			return isPlainObject(value);
	}
}

/** What a warning calls a record: its collection and id, or its place when the id is unusable. */
function recordLabel(collection: string, id: unknown, index: number): string {
	return typeof id === 'string' && id !== ''
		? `${collection} "${displayEntryName(id)}"`
		: `${collection} record ${index + 1}`;
}

/**
 * Keeps the fields of `record` (a copy, changed in place) that have their table's type; the rest
 * are deleted with a warning. Lists and maps keep only their well-typed elements.
 */
function checkFields(
	record: Record<string, unknown>,
	fields: FieldTable,
	label: string,
	warn: (text: string) => void
): void {
	for (const [field, kind] of Object.entries(fields)) {
		if (!Object.hasOwn(record, field) || record[field] === undefined) continue;
		const value = record[field];
		if (!hasKind(value, kind)) {
			delete record[field];
			warn(`${label}: left out "${field}", which is not a ${kind}.`);
			continue;
		}
		if (kind === 'list of strings') {
			const list = value as unknown[];
			const kept = list.filter((item): item is string => typeof item === 'string');
			if (kept.length !== list.length) {
				record[field] = kept;
				warn(`${label}: left out ${list.length - kept.length} entries of "${field}" that are not text.`);
			}
		} else if (kind === 'map of strings') {
			const map = value as Record<string, unknown>;
			for (const [key, slot] of Object.entries(map)) {
				if (typeof slot === 'string') continue;
				delete map[key];
				warn(`${label}: left out "${field}.${displayEntryName(key)}", which is not text.`);
			}
		} else if (kind === 'list of records') {
			const list = value as unknown[];
			const nested = nestedFields[field as keyof typeof nestedFields];
			const kept = list.filter(isPlainObject);
			if (kept.length !== list.length)
				warn(`${label}: left out ${list.length - kept.length} entries of "${field}" that are not records.`);
			if (nested)
				kept.forEach((item, index) => checkFields(item, nested, `${label} ${field} ${index + 1}`, warn));
			record[field] = kept;
		}
	}
}

/**
 * A checked deep copy of one record of a collection, or null when the record is skipped: not an
 * object, an id that is not non-empty text (or is over-long or holds control characters), or a
 * name that is present but not text.
 */
export function readPackRecord(
	collection: PackCollectionKey,
	value: unknown,
	index: number,
	warn: (text: string) => void = () => {}
): PackRecord | null {
	if (!isPlainObject(value)) {
		warn(`Skipped ${collection} record ${index + 1}: it is not an object.`);
		return null;
	}
	const id = value.id;
	if (typeof id !== 'string' || id.trim() === '') {
		warn(`Skipped ${collection} record ${index + 1}: its id is not text.`);
		return null;
	}
	if (id.length > maxPackRecordIdLength || controlCharacters.test(id)) {
		warn(`Skipped ${collection} record ${index + 1}: its id is not a usable id.`);
		return null;
	}
	if (value.name !== undefined && typeof value.name !== 'string') {
		warn(`Skipped ${recordLabel(collection, id, index)}: its name is not text.`);
		return null;
	}
	const label = recordLabel(collection, id, index);
	// Checked before the copy: a field nested too deep would make the project unopenable.
	const record = structuredClone(keepWithinStoryDepth(value, label, warn)) as PackRecord;
	checkFields(record, recordFields[collection], label, warn);
	return record;
}

/** The display name of a record: its name trimmed, "Untitled asset" when that is empty. */
export function packRecordName(record: { name?: unknown }): string {
	const name = typeof record.name === 'string' ? record.name.trim() : '';
	return name === '' ? 'Untitled asset' : name;
}
