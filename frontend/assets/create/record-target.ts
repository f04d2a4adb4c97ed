/**
 * Where the create dialogs put the records they make. The editor's dialogs add them to the open
 * story; another owner of records (the asset pack maker's project) gives its own target. A create
 * hands the target all its records at once, after every file it needed was written, so a create
 * that fails on the way adds nothing.
 */
import {
	characters,
	deepCopy,
	generateId,
	newImageTemplate,
	toKey,
	type AnimationAsset,
	type AnimationSet,
	type AudioAsset,
	type AutotileAsset,
	type Character,
	type ImageAsset,
	type MapObjectDefinition,
	type Story,
	type TilesetAsset
} from '$model';
import { currentStory, editStory, ensureList, idsOf, listIn } from '$model/stores/story-store';
import { freeNpcKey, takenNpcKeysIn } from '../characters/key-renames';

/** The fields of a new NPC a create decides; the target fills in the rest of its record. */
export interface NewNpc {
	id: string;
	name: string;
	key: string;
	animations: string[];
	animationSet: AnimationSet;
}

/** The records of one create, by list. */
export interface CreatedRecordLists {
	animations: AnimationAsset[];
	npcs: NewNpc[];
	images: ImageAsset[];
	audio: AudioAsset[];
	tilesets: TilesetAsset[];
	autotiles: AutotileAsset[];
	mapObjects: MapObjectDefinition[];
}

export type CreatedRecordKind = keyof CreatedRecordLists;

export interface RecordTarget {
	/** A fresh id for a record of the kind: unused in its list and not among `reserved`. */
	newId(kind: CreatedRecordKind, reserved?: ReadonlySet<string>): string;
	/** Adds one create's records, all in one step. */
	add(records: Partial<CreatedRecordLists>): void;
	/** Whether the animations an NPC create makes for its NPC are hidden from the animation lists. */
	readonly hidesNpcAnimations: boolean;
}

/** The story's list of each kind. */
const storyLists: Readonly<Record<CreatedRecordKind, string>> = Object.freeze({
	animations: 'animations',
	npcs: 'characters',
	images: 'images',
	audio: 'audio',
	tilesets: 'terrainTilesets',
	autotiles: 'terrains',
	mapObjects: 'mapObjects'
});

/**
 * A new NPC's key among the characters already there: its own when free, else with a number, never
 * "player" or "none" (two NPCs with one key would share every script line that names it).
 */
export function npcWithFreeKey<T extends { key?: unknown; name?: unknown }>(npc: T, characters: unknown): T {
	const wanted =
		typeof npc.key === 'string' && npc.key !== ''
			? npc.key
			: toKey(typeof npc.name === 'string' ? npc.name : '');
	return { ...npc, key: freeNpcKey(wanted, takenNpcKeysIn(characters)) };
}

const storyRecordOf = (kind: CreatedRecordKind, record: object): object => {
	if (kind === 'npcs') return { ...characters.newCharacter(), ...(record as NewNpc) } satisfies Character;
	if (kind === 'images') return { ...deepCopy(newImageTemplate), ...(record as ImageAsset) };
	return record;
};

/** The open story: records go into its lists in one story update (one undo step). */
export const storyRecordTarget: RecordTarget = {
	hidesNpcAnimations: true,
	newId(kind, reserved) {
		const used = new Set(idsOf(listIn(currentStory(), storyLists[kind])));
		for (const id of reserved ?? []) used.add(id);
		return generateId(kind, used);
	},
	add(records) {
		const kinds = (Object.keys(records) as CreatedRecordKind[]).filter((kind) => records[kind]?.length);
		if (kinds.length === 0) return;
		editStory((story: Story) => {
			for (const kind of kinds) {
				const list = ensureList<object>(story, storyLists[kind]);
				for (const record of records[kind]!) {
					const added = storyRecordOf(kind, record);
					list.push(kind === 'npcs' ? npcWithFreeKey(added, list) : added);
				}
			}
		});
	}
};
