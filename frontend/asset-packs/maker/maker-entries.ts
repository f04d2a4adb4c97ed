/** What a category's list and the sidebar's counts show of the pack being made. */
import type { Character } from '$model';
import type { AssetPackCategory } from '../pack-categories';
import { isHiddenPackAsset } from '../pack-entries';
import type { MakerAssetEntry, MakerProject } from './project/maker-records';
import { makerEntry } from './project/maker-records';
import { categoryToCollectionKey } from '../pack-categories';

const texts = (value: unknown): string[] =>
	Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : [];

/** Ids the NPCs own: their animations, and the audio of their dialogue sound profiles. */
function npcOwnedIds(npcs: readonly Character[], category: AssetPackCategory): Set<string> {
	const owned = new Set<string>();
	for (const npc of npcs) {
		if (typeof npc !== 'object' || npc === null) continue;
		if (category === 'animations') for (const id of texts(npc.animations)) owned.add(id);
		if (category === 'audio' && Array.isArray(npc.dialogueSoundProfiles)) {
			for (const profile of npc.dialogueSoundProfiles) {
				if (typeof profile === 'object' && profile !== null)
					for (const id of texts(profile.audioIds)) owned.add(id);
			}
		}
	}
	return owned;
}

/**
 * The category's records a list shows: not hidden, not owned by an NPC (animations and audio), and,
 * with a search text, only those whose name holds it (ignoring case).
 */
export function visibleMakerEntries(
	project: MakerProject,
	category: AssetPackCategory,
	search = ''
): MakerAssetEntry[] {
	const owned = npcOwnedIds(project.assets.npcs, category);
	const query = search.trim().toLowerCase();
	const records = project.assets[categoryToCollectionKey(category)] as unknown as MakerAssetEntry['data'][];
	return records
		.filter((record) => !isHiddenPackAsset(record) && !owned.has(String(record.id)))
		.map((record) => makerEntry(category, record as never))
		.filter((entry) => query === '' || entry.name.toLowerCase().includes(query));
}

/** The sidebar's count of a category: what its list shows without a search. */
export function makerCategoryCount(project: MakerProject, category: AssetPackCategory): number {
	return visibleMakerEntries(project, category).length;
}
