/**
 * Where each collection keeps its file references and the pack folder their files go to, the list
 * of files a manifest's pack holds, and the references of one record.
 */
import { dataUrlFileName, isDataUrl } from './data-url';
import { isPlainObject } from './pack-records';
import { sanitizeFileName, uniquePackPath } from './pack-paths';
import { packCollectionKeys, type PackCollectionKey, type PackFileEntry } from './pack-format';

/** The file reference fields of each collection and their pack folders. */
export const packFileFields: Readonly<
	Record<Exclude<PackCollectionKey, 'npcs'>, readonly { field: string; folder: string }[]>
> = {
	images: [{ field: 'url', folder: 'images' }],
	animations: [{ field: 'url', folder: 'animations' }],
	audio: [{ field: 'key', folder: 'audio' }],
	tilesets: [{ field: 'src', folder: 'tilesets' }],
	autotiles: [
		{ field: 'terrainSrc', folder: 'autotiles/source' },
		{ field: 'autoTilesetSrc', folder: 'autotiles/generated' }
	],
	mapObjects: [{ field: 'src', folder: 'map-objects' }]
};

/** The folder of NPC portraits that still name their file directly. */
export const npcPortraitFolder = 'npcs/portraits';

/** A reference of a record: where it sits (relative to the record) and its text. */
export interface RecordReference {
	path: (string | number)[];
	reference: string;
	folder: string;
}

const isReference = (value: unknown): value is string => typeof value === 'string' && value.trim() !== '';

/** The non-blank file references of one record, in the writer's order. */
export function recordReferences(collection: PackCollectionKey, record: unknown): RecordReference[] {
	if (!isPlainObject(record)) return [];
	const found: RecordReference[] = [];
	if (collection === 'npcs') {
		const portraits = Array.isArray(record.portraits) ? record.portraits : [];
		portraits.forEach((portrait, index) => {
			if (isPlainObject(portrait) && isReference(portrait.src))
				found.push({ path: ['portraits', index, 'src'], reference: portrait.src, folder: npcPortraitFolder });
		});
		return found;
	}
	for (const { field, folder } of packFileFields[collection]) {
		const value = record[field];
		if (isReference(value)) found.push({ path: [field], reference: value, folder });
	}
	return found;
}

/** The id part of a pack file name: the record's id with anything unusual in a name made "-". */
function idForFileName(record: Record<string, unknown>): string {
	return typeof record.id === 'string' && record.id !== '' ? sanitizeFileName(record.id) : 'asset';
}

/**
 * The files a pack of this manifest holds, in the writer's order: every image's `url`, animation's
 * `url`, audio's `key`, tileset's `src`, autotile's `terrainSrc` then `autoTilesetSrc` (record by
 * record), map object's `src`, and every NPC portrait's `src`. Each goes to
 * "<folder>/<record id>-<file name>" (a file name already beginning with "<record id>-" is kept as
 * it is), made unique across the pack; a "data:" URL is named by its MIME type.
 */
export function collectPackFiles(manifest: {
	assets: Partial<Record<PackCollectionKey, unknown>>;
}): PackFileEntry[] {
	const used = new Set<string>();
	const files: PackFileEntry[] = [];
	for (const collection of packCollectionKeys) {
		const records = manifest.assets[collection];
		if (!Array.isArray(records)) continue;
		records.forEach((record, index) => {
			for (const { path, reference, folder } of recordReferences(collection, record)) {
				const fileName = isDataUrl(reference) ? dataUrlFileName(reference) : sanitizeFileName(reference);
				const id = idForFileName(record as Record<string, unknown>);
				// A file of a pack loaded back into the maker is already named after its record:
				// it keeps its name, so saving a re-edited pack never makes names longer.
				const named = fileName.startsWith(`${id}-`) ? fileName : `${id}-${fileName}`;
				files.push({
					valuePath: ['assets', collection, index, ...path],
					sourceKey: reference,
					targetPath: uniquePackPath(`${folder}/${named}`, used)
				});
			}
		});
	}
	return files;
}
