/** The browsable entries of a pack: one per record, read by type, with the pack files it uses. */
import { collectionKeyToCategory } from './pack-categories';
import { recordReferences } from './pack-files';
import { packFileReference } from './pack-paths';
import { packRecordName, readPackRecord } from './pack-records';
import {
	packCollectionKeys,
	type AssetPackManifest,
	type PackCollectionKey,
	type PackEntry
} from './pack-format';

/** True only when the record's `hidden` is the boolean true. */
export function isHiddenPackAsset(record: unknown): boolean {
	return typeof record === 'object' && record !== null && (record as { hidden?: unknown }).hidden === true;
}

export function isVisiblePackEntry(entry: Pick<PackEntry, 'data'>): boolean {
	return !isHiddenPackAsset(entry.data);
}

/**
 * One entry per usable record, collections in the order their keys stand in the manifest and
 * records in order. Records of the wrong shape are skipped, and references that name no file
 * inside the pack (a URL, an absolute path, a path out of the pack) are not among `filePaths`;
 * each such case is told to `warn`.
 */
export function listPackEntries(
	manifest: Pick<AssetPackManifest, 'assets'>,
	warn: (text: string) => void = () => {}
): PackEntry[] {
	const entries: PackEntry[] = [];
	const collections = Object.keys(manifest.assets).filter((key): key is PackCollectionKey =>
		(packCollectionKeys as readonly string[]).includes(key)
	);
	for (const collection of collections) {
		const records: unknown = manifest.assets[collection];
		if (!Array.isArray(records)) continue;
		records.forEach((value, index) => {
			const record = readPackRecord(collection, value, index, warn);
			if (!record) return;
			const filePaths: string[] = [];
			for (const { reference } of recordReferences(collection, record)) {
				const path = packFileReference(reference);
				if (path === null) {
					warn(
						`${collection} "${record.id}": a file reference names no file inside the pack and is left out.`
					);
				} else if (!filePaths.includes(path)) {
					filePaths.push(path);
				}
			}
			entries.push({
				category: collectionKeyToCategory(collection),
				id: record.id,
				name: packRecordName(record),
				data: record,
				filePaths
			});
		});
	}
	return entries;
}
