/**
 * A pack record becomes part of the project's story, so it must keep within the story's own
 * limits: no field nested deeper than a story may hold (`pack-record-depth`), and values out of
 * range brought into range by the same rules as a story being opened, each with a warning.
 */
import { repairStory } from '$model/story-repair';
import type { PackCollectionKey } from './pack-format';
import { displayEntryName } from './pack-paths';
import { keepWithinStoryDepth } from './pack-record-depth';

/** The story list each collection's records are imported into. */
const storyLists: Readonly<Record<PackCollectionKey, string>> = {
	images: 'images',
	animations: 'animations',
	audio: 'audio',
	tilesets: 'terrainTilesets',
	autotiles: 'terrains',
	mapObjects: 'mapObjects',
	npcs: 'characters'
};

/**
 * Repairs a record (in place) as the story's repair would once it is in the project: tile sizes
 * brought into range, an NPC's portraits and sound profiles given ids of their own, and so on.
 * Each repair is told to `warn`.
 */
export function repairPackRecord(
	collection: PackCollectionKey,
	record: Record<string, unknown>,
	label: string,
	warn: (text: string) => void
): void {
	const list = storyLists[collection];
	if (list === undefined) return;
	const holder = { [list]: [record] };
	const { repairs } = repairStory(holder);
	for (const line of repairs) warn(`${label}: ${line}`);
}

/**
 * The manifest with every record of its collections kept within the story's depth and repaired
 * as the story's repair would (records that are not objects are left for the reader to skip).
 * The manifest given is not changed.
 */
export function manifestWithinStoryLimits<T extends { assets: object }>(
	manifest: T,
	warn: (text: string) => void
): T {
	const assets: Record<string, unknown> = { ...manifest.assets };
	for (const [collection, records] of Object.entries(assets)) {
		if (!Array.isArray(records)) continue;
		assets[collection] = records.map((record: unknown, index) => {
			if (typeof record !== 'object' || record === null || Array.isArray(record)) return record;
			const id = (record as { id?: unknown }).id;
			const label =
				typeof id === 'string' && id !== ''
					? `${collection} "${displayEntryName(id)}"`
					: `${collection} record ${index + 1}`;
			const kept = structuredClone(keepWithinStoryDepth(record as Record<string, unknown>, label, warn));
			if (collection in storyLists) repairPackRecord(collection as PackCollectionKey, kept, label, warn);
			return kept;
		});
	}
	return { ...manifest, assets };
}

/** One line telling what a read pack left out: the first warning and how many more. */
export function packWarningsMessage(warnings: readonly string[]): string {
	const more = warnings.length - 1;
	return `Some of this pack was left out: ${warnings[0]}${more > 0 ? ` (and ${more} more in the console)` : ''}`;
}
