/**
 * The records of the pack being made: new records by category, the project's normalised form, and
 * what removing a record takes out of the NPCs that name it. Pure: the reactive state is in
 * `maker-project.svelte.ts`.
 */
import { toKey, type AnimationSet, type Character } from '$model';
import type { AssetPackCategory } from '../../pack-categories';
import { packCollectionKeys, type PackCollectionKey, type PackCollections } from '../../pack-format';
import { packRecordName } from '../../pack-records';

export interface MakerProjectMeta {
	name: string;
	description: string;
	author: string;
	license: string;
}

export interface MakerProject {
	meta: MakerProjectMeta;
	assets: PackCollections;
}

/** A record of the maker's project as the pages see it; `data` is the record itself. */
export interface MakerAssetEntry {
	category: AssetPackCategory;
	id: string;
	/** The record's name trimmed; "Untitled asset" when that is empty. */
	name: string;
	data: Record<string, unknown>;
}

export type MakerRecord = PackCollections[PackCollectionKey][number];

/** The eight slots of an NPC's animation set, in the editor's order. */
export const animationSlots = [
	'left',
	'right',
	'up',
	'down',
	'idleLeft',
	'idleRight',
	'idleUp',
	'idleDown'
] as const satisfies readonly (keyof AnimationSet)[];

export const emptyAnimationSet = (): Required<AnimationSet> =>
	Object.fromEntries(animationSlots.map((slot) => [slot, ''])) as Required<AnimationSet>;

/** The frame values a new animation starts with. */
export const defaultAnimationConfig = Object.freeze({
	frameWidth: 16,
	frameHeight: 16,
	frameRate: 4,
	margin: 0,
	spacing: 0
});

/** The id prefix of each category's records. */
export const makerIdPrefixes: Readonly<Record<AssetPackCategory, string>> = Object.freeze({
	images: 'image',
	animations: 'animation',
	audio: 'audio',
	tilesets: 'tileset',
	autotiles: 'autotile',
	'map-objects': 'map-object',
	npcs: 'npc'
});

/** "<prefix>-" and 8 hexadecimal digits of a random UUID (base-36 digits without a UUID source). */
export function makeMakerAssetId(prefix: string): string {
	const uuid =
		typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function'
			? crypto.randomUUID().replace(/-/g, '').slice(0, 8)
			: Math.random().toString(36).slice(2, 10).padEnd(8, '0');
	return `${prefix}-${uuid}`;
}

/** A new record of the category with a fresh id. */
export function createDefaultAsset(category: AssetPackCategory): MakerRecord {
	const id = makeMakerAssetId(makerIdPrefixes[category]);
	switch (category) {
		case 'images':
			return { id, name: 'Untitled image', url: '' };
		case 'animations':
			return { id, name: 'Untitled animation', url: '', ...defaultAnimationConfig };
		case 'audio':
			return { id, name: 'Untitled audio', key: '' };
		case 'tilesets':
			return { id, name: 'Untitled tileset', tileSize: 16, src: '' };
		case 'autotiles':
			return {
				id,
				name: 'Untitled autotile',
				tileSize: 16,
				terrainSrc: '',
				autoTilesetSrc: '',
				terrainMode: 'wang'
			};
		case 'map-objects':
			return { id, name: 'Untitled map object', src: '', type: 'static', collisionBox: null };
		case 'npcs': {
			const name = 'Untitled NPC';
			return {
				id,
				name,
				key: toKey(name),
				description: '',
				animations: [],
				animationSet: emptyAnimationSet(),
				portraits: [],
				dialogueSoundProfiles: []
			} satisfies Character;
		}
	}
}

export function emptyMakerProject(): MakerProject {
	return normalizeMakerProject({});
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
	typeof value === 'object' && value !== null && !Array.isArray(value);

/** A JSON copy: records may be reactive proxies, which cannot be cloned structurally. */
const jsonCopy = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T;

/**
 * Every meta field a string ("" when missing or not text), each collection a copy of its records
 * ([] when missing; elements that are not objects are left out).
 */
export function normalizeMakerProject(project: unknown): MakerProject {
	const source = isRecord(project) ? project : {};
	const meta = isRecord(source.meta) ? source.meta : {};
	const text = (value: unknown) => (typeof value === 'string' ? value : '');
	const assets = isRecord(source.assets) ? source.assets : {};
	const collections = {} as Record<PackCollectionKey, unknown[]>;
	for (const key of packCollectionKeys) {
		const records = assets[key];
		collections[key] = Array.isArray(records) ? jsonCopy(records.filter(isRecord)) : [];
	}
	return {
		meta: {
			name: text(meta.name),
			description: text(meta.description),
			author: text(meta.author),
			license: text(meta.license)
		},
		assets: collections as unknown as PackCollections
	};
}

export function makerEntry(category: AssetPackCategory, record: MakerRecord): MakerAssetEntry {
	return {
		category,
		id: record.id,
		name: packRecordName(record),
		data: record as unknown as Record<string, unknown>
	};
}

/**
 * Takes out of the NPCs what they hold of a removed record: an image from "static" portraits, an
 * animation from the animation lists, "animated" portraits and the animation-set slots, an audio
 * from the dialogue sound profiles. Changes the NPC records in place.
 */
export function clearNpcReferences(
	npcs: readonly Character[],
	category: AssetPackCategory,
	id: string
): void {
	for (const npc of npcs) {
		if (!isRecord(npc)) continue;
		const portraits = Array.isArray(npc.portraits) ? npc.portraits.filter(isRecord) : [];
		if (category === 'images' || category === 'animations') {
			const sourceType = category === 'images' ? 'static' : 'animated';
			for (const portrait of portraits) {
				if (portrait.sourceType === sourceType && portrait.assetId === id) portrait.assetId = null;
			}
		}
		if (category === 'animations') {
			if (Array.isArray(npc.animations)) npc.animations = npc.animations.filter((held) => held !== id);
			if (isRecord(npc.animationSet)) {
				const set = npc.animationSet as Record<string, unknown>;
				for (const slot of Object.keys(set)) if (set[slot] === id) set[slot] = '';
			}
		}
		if (category === 'audio' && Array.isArray(npc.dialogueSoundProfiles)) {
			for (const profile of npc.dialogueSoundProfiles) {
				if (isRecord(profile) && Array.isArray(profile.audioIds)) {
					profile.audioIds = profile.audioIds.filter((held) => held !== id);
				}
			}
		}
	}
}
