/**
 * The create dialogs' record target in the maker: new records are appended to the pack being made
 * (`addAsset`'s defaults under the dialog's fields), with the maker's ids. Nothing is hidden: the
 * lists leave out what an NPC owns by themselves.
 */
import {
	npcWithFreeKey,
	type CreatedRecordKind,
	type CreatedRecordLists,
	type RecordTarget
} from '$assets/create/record-target';
import type { AssetPackCategory } from '../../pack-categories';
import { makerProject, type MakerProjectState } from '../project/maker-project.svelte';
import {
	createDefaultAsset,
	emptyAnimationSet,
	makeMakerAssetId,
	makerIdPrefixes,
	type MakerRecord
} from '../project/maker-records';

const categories: Readonly<Record<CreatedRecordKind, AssetPackCategory>> = Object.freeze({
	animations: 'animations',
	npcs: 'npcs',
	images: 'images',
	audio: 'audio',
	tilesets: 'tilesets',
	autotiles: 'autotiles',
	mapObjects: 'map-objects'
});

/** The order records of one create are appended in: what an NPC names comes before it. */
const addOrder: readonly CreatedRecordKind[] = [
	'images',
	'audio',
	'tilesets',
	'autotiles',
	'mapObjects',
	'animations',
	'npcs'
];

/** A JSON copy: the project keeps plain data, never a caller's objects. */
const plainCopy = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T;

export function makerRecordTarget(state: MakerProjectState = makerProject): RecordTarget {
	return {
		hidesNpcAnimations: false,
		newId(kind, reserved) {
			const category = categories[kind];
			const used = new Set(state.getCollection(category).map((record) => record.id));
			for (;;) {
				const id = makeMakerAssetId(makerIdPrefixes[category]);
				if (!used.has(id) && !reserved?.has(id)) return id;
			}
		},
		add(records: Partial<CreatedRecordLists>) {
			for (const kind of addOrder) {
				const category = categories[kind];
				for (const record of records[kind] ?? []) {
					let added = { ...createDefaultAsset(category), ...plainCopy(record) } as MakerRecord;
					// An NPC always has its eight slots ("" where the create chose none), and a key of its own.
					if (kind === 'npcs') {
						const npc = added as Extract<MakerRecord, { animationSet?: unknown }>;
						npc.animationSet = { ...emptyAnimationSet(), ...npc.animationSet };
						added = npcWithFreeKey(added, state.getCollection(category));
					}
					state.getCollection(category).push(added);
				}
			}
		}
	};
}
