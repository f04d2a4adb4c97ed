/**
 * The story's records as uniform entries for the project assets browser, and the hidden-record
 * rule: an audio, image or animation record whose `hidden` is exactly true belongs to something
 * else (a portrait, a sound profile's pool, an actor's animation list) and is not listed.
 */
import type { Story } from '$model';
import type { AssetCategory } from './asset-categories';

export interface AssetEntry {
	category: AssetCategory;
	/** The record's id; "player" for the player. */
	id: string;
	/** The record's name; "Player" for the player. */
	name: string;
	/** The record itself (the live object, not a copy). */
	data: unknown;
	hidden: boolean;
}

/** The categories whose records may be hidden. */
const hideableCategories: ReadonlySet<AssetCategory> = new Set(['Audio', 'Image', 'Animation']);

const isRecord = (value: unknown): value is Record<string, unknown> =>
	typeof value === 'object' && value !== null && !Array.isArray(value);

const textOf = (value: unknown): string => (typeof value === 'string' ? value : '');

export function isHiddenAsset(record: unknown): boolean {
	return isRecord(record) && record.hidden === true;
}

function listOf(holder: unknown, key: string): Record<string, unknown>[] {
	const list = isRecord(holder) ? holder[key] : undefined;
	return Array.isArray(list) ? list.filter(isRecord) : [];
}

/** One entry for a record of a category. */
export function toAssetEntry(category: AssetCategory, record: Record<string, unknown>): AssetEntry {
	return {
		category,
		id: textOf(record.id),
		name: textOf(record.name),
		data: record,
		hidden: hideableCategories.has(category) && isHiddenAsset(record)
	};
}

/**
 * Every listed record: audio, images and animations without hidden ones, then tilesets,
 * autotiles, map objects, the player, NPCs, dialogue layouts and choices layouts, each in its
 * list's order.
 */
export function listStoryAssets(story: Story | null | undefined): AssetEntry[] {
	const entries: AssetEntry[] = [];
	const add = (category: AssetCategory, records: Record<string, unknown>[]) => {
		for (const record of records) {
			const entry = toAssetEntry(category, record);
			if (!entry.hidden) entries.push(entry);
		}
	};
	add('Audio', listOf(story, 'audio'));
	add('Image', listOf(story, 'images'));
	add('Animation', listOf(story, 'animations'));
	add('Tileset', listOf(story, 'terrainTilesets'));
	add('Autotile', listOf(story, 'terrains'));
	add('Map object', listOf(story, 'mapObjects'));
	if (isRecord(story?.player)) {
		entries.push({ category: 'Player', id: 'player', name: 'Player', data: story.player, hidden: false });
	}
	add('NPC', listOf(story, 'characters'));
	add('Dialogue layout', listOf(story?.gameUI, 'dialogLayouts'));
	add('Choices layout', listOf(story?.gameUI, 'choiceLayouts'));
	return entries;
}

export interface AssetPackInfo {
	packName?: string;
	author?: string;
}

/**
 * The pack a record came from: `packName` and `author` of its `metadata` (each only when it is
 * text), or an empty record.
 */
export function assetPackInfo(entry: AssetEntry | null | undefined): AssetPackInfo {
	const record = entry?.data;
	if (!isRecord(record) || !isRecord(record.metadata)) return {};
	const info: AssetPackInfo = {};
	const { packName, author } = record.metadata;
	if (typeof packName === 'string') info.packName = packName;
	if (typeof author === 'string') info.author = author;
	return info;
}
