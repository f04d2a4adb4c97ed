/**
 * The detail page's live copy of a record: taken from the story's current record of the entry, and
 * written back only when it says something the stored record does not, so that opening an asset
 * never marks the project changed.
 */
import { createChoiceLayout, createDialogueLayout, type Story } from '$model';
import { completeLayout } from '../layouts/layout-preview';
import { listStoryAssets, type AssetEntry } from '../registry';

type AnyRecord = Record<string, unknown>;

/** The story's current record of an entry (the entry's own record when the story lists none). */
export function storedRecord(
	story: Story | null | undefined,
	entry: Pick<AssetEntry, 'category' | 'id'>
): unknown {
	if (entry.category === 'Player') return story?.player;
	return listStoryAssets(story).find((listed) => listed.category === entry.category && listed.id === entry.id)
		?.data;
}

/**
 * A deep copy for editing. Layouts get the parts a layout from elsewhere lacks, so that their
 * fields have something to edit (a complete layout is copied as it is).
 */
export function takeRecordCopy(entry: AssetEntry, stored: unknown): AnyRecord {
	const source = stored ?? entry.data;
	const copy: AnyRecord =
		typeof source === 'object' && source !== null && !Array.isArray(source)
			? structuredClone(source as AnyRecord)
			: {};
	if (entry.category === 'Dialogue layout') {
		// A layout without a key uses its name's: the key is not filled in.
		const { key: _key, ...fresh } = createDialogueLayout(entry.id, entry.name);
		completeLayout(copy, fresh as unknown as AnyRecord);
	}
	if (entry.category === 'Choices layout')
		completeLayout(copy, createChoiceLayout(entry.id, entry.name) as unknown as AnyRecord);
	return copy;
}

/** Whether the copy differs from the stored record (as saved: key order and values). */
export function copyDiffers(copy: unknown, stored: unknown): boolean {
	try {
		return JSON.stringify(copy) !== JSON.stringify(stored);
	} catch {
		return true;
	}
}
