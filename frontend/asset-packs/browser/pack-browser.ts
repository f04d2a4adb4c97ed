/**
 * What the pack browser offers: the pack's visible entries less what comes in with an NPC, filtered
 * by category and search text, in the order the browser shows them, and which of them "Add all"
 * would add.
 */
import { isPlainObject } from '../pack-records';
import { animationSetSlots } from '../pack-import-records';
import type { AssetPackCategory } from '../pack-categories';
import type { PackEntry, ParsedAssetPack } from '../pack-format';
import { isVisiblePackEntry, listPackEntries } from '../pack-entries';

/** The browser's order of categories when "All" is chosen. */
export const browserCategoryOrder: readonly AssetPackCategory[] = Object.freeze([
	'tilesets',
	'autotiles',
	'map-objects',
	'npcs',
	'images',
	'animations',
	'audio'
]);

/** An entry's key in the added lists: "<category>:<id>". */
export const entryKey = (entry: Pick<PackEntry, 'category' | 'id'>): string =>
	`${entry.category}:${entry.id}`;

const textIds = (values: unknown): string[] =>
	Array.isArray(values)
		? values.filter((value): value is string => typeof value === 'string' && value !== '')
		: [];

/** The animation and audio ids the pack's NPCs bring in with them (walks, idles, voices). */
export function npcOwnedIds(entries: readonly PackEntry[]): { animations: Set<string>; audio: Set<string> } {
	const animations = new Set<string>();
	const audio = new Set<string>();
	for (const entry of entries) {
		if (entry.category !== 'npcs') continue;
		const npc = entry.data;
		for (const id of textIds(npc.animations)) animations.add(id);
		const set = isPlainObject(npc.animationSet) ? npc.animationSet : {};
		for (const id of textIds(animationSetSlots.map((slot) => set[slot]))) animations.add(id);
		const profiles = Array.isArray(npc.dialogueSoundProfiles) ? npc.dialogueSoundProfiles : [];
		for (const profile of profiles)
			if (isPlainObject(profile)) for (const id of textIds(profile.audioIds)) audio.add(id);
	}
	return { animations, audio };
}

/**
 * Entries the browser may offer: not hidden, and not an animation or sound an NPC of the pack
 * uses. Of two records with one key the later is offered, as the import takes the later one.
 */
export function browsableEntries(pack: Pick<ParsedAssetPack, 'manifest'>): PackEntry[] {
	const all = listPackEntries(pack.manifest);
	const last = new Map(all.map((entry) => [entryKey(entry), entry]));
	const entries = all.filter((entry) => last.get(entryKey(entry)) === entry);
	const owned = npcOwnedIds(entries);
	return entries.filter((entry) => {
		if (!isVisiblePackEntry(entry)) return false;
		if (entry.category === 'animations') return !owned.animations.has(entry.id);
		if (entry.category === 'audio') return !owned.audio.has(entry.id);
		return true;
	});
}

/**
 * The entries shown for a category (null: "All") and search text (trimmed, lower-cased, found in
 * the lower-cased name). "All" orders by `browserCategoryOrder`, keeping the pack's order within
 * a category; a chosen category keeps the pack's order.
 */
export function shownEntries(
	entries: readonly PackEntry[],
	category: AssetPackCategory | null,
	search: string
): PackEntry[] {
	const needle = search.trim().toLowerCase();
	const matching = entries.filter(
		(entry) =>
			(category === null || entry.category === category) &&
			(needle === '' || entry.name.toLowerCase().includes(needle))
	);
	if (category !== null) return matching;
	const rank = (entry: PackEntry) => browserCategoryOrder.indexOf(entry.category);
	return matching
		.map((entry, index) => ({ entry, index }))
		.sort((a, b) => rank(a.entry) - rank(b.entry) || a.index - b.index)
		.map(({ entry }) => entry);
}

/** What "Add all" adds: the shown entries not yet added. */
export function entriesToAdd(shown: readonly PackEntry[], added: ReadonlySet<string>): PackEntry[] {
	return shown.filter((entry) => !added.has(entryKey(entry)));
}

/**
 * After an import of all entries: the keys to mark added, every entry but those whose key stands
 * in brackets at the start of an error text.
 */
export function keysAddedByAll(entries: readonly PackEntry[], errors: readonly string[]): string[] {
	const failed = new Set<string>();
	for (const error of errors) {
		const match = /^\[([^\]]*)\]/.exec(error);
		if (match) failed.add(match[1]);
	}
	return entries.map(entryKey).filter((key) => !failed.has(key));
}
