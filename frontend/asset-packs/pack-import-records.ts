/**
 * The project record made from a pack record: file references pointed at the files written into
 * the project, the pack's name, author and licence stamped on, and for an NPC its ids mapped and
 * its older portraits turned into hidden records.
 */
import { defaultFrameConfig, type AnimationAsset, type AssetPackOrigin, type ImageAsset } from '$model';
import { isDataUrl } from './data-url';
import { categoryToCollectionKey, type AssetPackCategory } from './pack-categories';
import type { AssetPackManifest } from './pack-format';
import { packFileReference } from './pack-paths';
import { repairPackRecord } from './pack-record-limits';
import { isPlainObject } from './pack-records';

type AnyRecord = Record<string, unknown>;

/** The pack's name, author and licence as stored on imported records; empty author and licence left out. */
export function packMetadata(
	manifest: Pick<AssetPackManifest, 'name' | 'author' | 'license'>
): AssetPackOrigin {
	const metadata: Partial<AssetPackOrigin> = { packName: manifest.name };
	if (typeof manifest.author === 'string' && manifest.author !== '') metadata.author = manifest.author;
	if (typeof manifest.license === 'string' && manifest.license !== '') metadata.license = manifest.license;
	return metadata as AssetPackOrigin;
}

/**
 * A reference after the import: one naming a pack file that was written becomes that file's name
 * in the project. A "data:" URL carries its bytes itself and stays. Anything else names nothing
 * inside the pack (a URL, an absolute path, a path out of the pack) and becomes "", so a pack can
 * never make the editor or a game load from outside the project.
 */
export function remapFileRef(reference: string, written: ReadonlyMap<string, string>): string {
	if (reference.trim() === '' || isDataUrl(reference)) return reference;
	const path = packFileReference(reference);
	return (path !== null && written.get(path)) || '';
}

/** Which fields hold file references, what an empty one becomes, and how metadata is set. */
const referenceRules: Readonly<
	Record<
		Exclude<AssetPackCategory, 'npcs'>,
		{ fields: string[]; emptyBecomes: 'unchanged' | ''; layOver: boolean }
	>
> = {
	images: { fields: ['url'], emptyBecomes: 'unchanged', layOver: false },
	animations: { fields: ['url'], emptyBecomes: 'unchanged', layOver: false },
	audio: { fields: ['key'], emptyBecomes: '', layOver: false },
	tilesets: { fields: ['src'], emptyBecomes: '', layOver: true },
	autotiles: { fields: ['terrainSrc', 'autoTilesetSrc'], emptyBecomes: '', layOver: true },
	'map-objects': { fields: ['src'], emptyBecomes: '', layOver: true }
};

/** The record's own metadata (other keys kept) with the pack's laid over; what the pack lacks goes. */
function layOverMetadata(own: unknown, pack: AssetPackOrigin): AssetPackOrigin {
	const kept = isPlainObject(own)
		? Object.fromEntries(
				Object.entries(own).filter(([key]) => key !== 'packName' && key !== 'author' && key !== 'license')
			)
		: {};
	return { ...kept, ...pack } as AssetPackOrigin;
}

/**
 * Brings the record's values into range as the story's repair does when the project is opened
 * (a tile size of -4 becomes 4, say), so the record is imported as it will be read. Each repair
 * is logged.
 */
function repairInProject(category: AssetPackCategory, record: AnyRecord): void {
	repairPackRecord(categoryToCollectionKey(category), record, `${category} "${String(record.id)}"`, (line) =>
		console.warn('[asset-packs] import repaired', line)
	);
}

/** The project record of a non-NPC pack record (a copy; the pack's record is left alone). */
export function importedRecord(
	category: Exclude<AssetPackCategory, 'npcs'>,
	data: AnyRecord,
	id: string,
	written: ReadonlyMap<string, string>,
	metadata: AssetPackOrigin
): AnyRecord {
	const rule = referenceRules[category];
	const record: AnyRecord = { ...structuredClone(data), id };
	for (const field of rule.fields) {
		const value = record[field];
		if (typeof value === 'string' && value.trim() !== '') record[field] = remapFileRef(value, written);
		else if (rule.emptyBecomes === '') record[field] = '';
	}
	record.metadata = rule.layOver ? layOverMetadata(record.metadata, metadata) : { ...metadata };
	repairInProject(category, record);
	return record;
}

/** The eight movement slots of an animation set. */
export const animationSetSlots = [
	'up',
	'down',
	'left',
	'right',
	'idleUp',
	'idleDown',
	'idleLeft',
	'idleRight'
] as const;

const nonEmptyIds = (values: unknown): string[] =>
	Array.isArray(values)
		? values.filter((value): value is string => typeof value === 'string' && value !== '')
		: [];

const recordsIn = (values: unknown): AnyRecord[] =>
	Array.isArray(values) ? values.filter(isPlainObject) : [];

/** What an NPC uses of its pack, by category, each id once, in the order they are imported. */
export function npcDependencies(
	npc: AnyRecord
): { category: 'animations' | 'images' | 'audio'; id: string }[] {
	const animationSet = isPlainObject(npc.animationSet) ? npc.animationSet : {};
	const portraits = recordsIn(npc.portraits);
	const portraitIds = (animated: boolean) =>
		portraits
			.filter((portrait) => portrait.sourceType === (animated ? 'animated' : 'static'))
			.map((portrait) => portrait.assetId);
	const groups = [
		{
			category: 'animations' as const,
			ids: [
				...nonEmptyIds(npc.animations),
				...nonEmptyIds(animationSetSlots.map((slot) => animationSet[slot])),
				...nonEmptyIds(portraitIds(true))
			]
		},
		{ category: 'images' as const, ids: nonEmptyIds(portraitIds(false)) },
		{
			category: 'audio' as const,
			ids: recordsIn(npc.dialogueSoundProfiles).flatMap((profile) => nonEmptyIds(profile.audioIds))
		}
	];
	return groups.flatMap(({ category, ids }) => [...new Set(ids)].map((id) => ({ category, id })));
}

/** New records an NPC's older portraits need, made while its record is rewritten. */
export interface LegacyPortraitRecords {
	images: ImageAsset[];
	animations: AnimationAsset[];
}

export interface NpcImportMaps {
	animations: ReadonlyMap<string, string>;
	images: ReadonlyMap<string, string>;
	audio: ReadonlyMap<string, string>;
}

const mapped = (id: string, map: ReadonlyMap<string, string>) => map.get(id) ?? id;

function frameValue(config: unknown, key: keyof typeof defaultFrameConfig): number {
	const value = isPlainObject(config) ? config[key] : undefined;
	return typeof value === 'number' && Number.isFinite(value) ? value : defaultFrameConfig[key];
}

/**
 * The project record of an NPC: ids mapped through the import's maps (ids not in them stay),
 * portraits pointing at records by `assetId` (older ones at new hidden records, drawn with
 * `newId`), the pack's metadata in place of its own.
 */
export function importedNpc(
	data: AnyRecord,
	id: string,
	maps: NpcImportMaps,
	written: ReadonlyMap<string, string>,
	metadata: AssetPackOrigin,
	newId: (category: 'images' | 'animations') => string
): { npc: AnyRecord; legacy: LegacyPortraitRecords } {
	const npc: AnyRecord = { ...structuredClone(data), id };
	if (Array.isArray(npc.animations))
		npc.animations = npc.animations.map((value) =>
			typeof value === 'string' ? mapped(value, maps.animations) : value
		);
	if (isPlainObject(npc.animationSet)) {
		const set = npc.animationSet;
		for (const slot of animationSetSlots) {
			const value = set[slot];
			if (typeof value === 'string' && value !== '') set[slot] = mapped(value, maps.animations);
		}
	}
	for (const profile of recordsIn(npc.dialogueSoundProfiles))
		if (Array.isArray(profile.audioIds))
			profile.audioIds = profile.audioIds.map((value) =>
				typeof value === 'string' ? mapped(value, maps.audio) : value
			);

	const legacy: LegacyPortraitRecords = { images: [], animations: [] };
	if (Array.isArray(npc.portraits)) {
		npc.portraits = npc.portraits.filter(isPlainObject).map((portrait) => {
			const animated = portrait.sourceType === 'animated';
			const next: AnyRecord = { ...portrait };
			const source = typeof next.src === 'string' ? remapFileRef(next.src, written) : '';
			const config = next.animationConfig;
			delete next.src;
			delete next.animationConfig;
			if (typeof portrait.assetId === 'string' && portrait.assetId !== '') {
				next.assetId = mapped(portrait.assetId, animated ? maps.animations : maps.images);
			} else if (source.trim() !== '') {
				const name =
					typeof portrait.name === 'string' && portrait.name !== '' ? portrait.name : 'Dialogue portrait';
				if (animated) {
					const animation: AnimationAsset = {
						id: newId('animations'),
						name,
						url: source,
						frameWidth: frameValue(config, 'frameWidth'),
						frameHeight: frameValue(config, 'frameHeight'),
						frameRate: frameValue(config, 'frameRate'),
						margin: frameValue(config, 'margin'),
						spacing: frameValue(config, 'spacing'),
						hidden: true,
						metadata: { ...metadata }
					};
					legacy.animations.push(animation);
					next.assetId = animation.id;
				} else {
					const image: ImageAsset = {
						id: newId('images'),
						name,
						url: source,
						hidden: true,
						metadata: { ...metadata }
					};
					legacy.images.push(image);
					next.assetId = image.id;
				}
			} else {
				next.assetId = null;
			}
			return next;
		});
	}
	npc.metadata = { ...metadata };
	repairInProject('npcs', npc);
	return { npc, legacy };
}

/** The ids an NPC record uses, by the category of record they name. */
export function npcOwnedIds(npc: AnyRecord): {
	animations: Set<string>;
	images: Set<string>;
	audio: Set<string>;
} {
	const owned = { animations: new Set<string>(), images: new Set<string>(), audio: new Set<string>() };
	for (const { category, id } of npcDependencies(npc)) owned[category].add(id);
	return owned;
}
