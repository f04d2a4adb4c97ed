/**
 * Writing an edited record back and deleting records, by category, each through the store of its
 * category or as one update of the story.
 */
import {
	characters,
	createChoiceLayout,
	createDialogueLayout,
	editStory,
	generateId,
	storyAnimations,
	storyAudio,
	storyImages,
	storyMapObjects,
	storyTerrains,
	storyTilesets,
	toKey,
	type AnimationAsset,
	type AudioAsset,
	type AutotileAsset,
	type Character,
	type DialogueLayout,
	type ImageAsset,
	type MapObjectDefinition,
	type PlayerDefinition,
	type Story,
	type TilesetAsset
} from '$model';
import { dialogueLayoutKey } from '$runtime/dialogue/resolve';
import type { AssetCategory } from './asset-categories';
import type { AssetEntry } from './asset-entry';

type AnyRecord = Record<string, unknown>;

const isRecord = (value: unknown): value is AnyRecord =>
	typeof value === 'object' && value !== null && !Array.isArray(value);

const isId = (value: unknown): value is string => typeof value === 'string' && value !== '';

function recordsOf(holder: unknown, key: string): AnyRecord[] {
	const list = isRecord(holder) ? holder[key] : undefined;
	return Array.isArray(list) ? list.filter(isRecord) : [];
}

export type LayoutCategory = Extract<AssetCategory, 'Dialogue layout' | 'Choices layout'>;

const layoutFields = {
	'Dialogue layout': {
		list: 'dialogLayouts',
		defaultId: 'defaultDialogLayoutId',
		idLabel: 'dialogue-layout',
		name: (n: number) => `Dialogue Layout ${n}`,
		create: createDialogueLayout
	},
	'Choices layout': {
		list: 'choiceLayouts',
		defaultId: 'defaultChoiceLayoutId',
		idLabel: 'choice-layout',
		name: (n: number) => `Choices Layout ${n}`,
		create: createChoiceLayout
	}
} as const;

function layoutList(story: Story, category: LayoutCategory): unknown[] | undefined {
	const list = isRecord(story.gameUI) ? story.gameUI[layoutFields[category].list] : undefined;
	return Array.isArray(list) ? list : undefined;
}

const idOf = (record: unknown): unknown => (isRecord(record) ? record.id : undefined);

/** Writes an edited record back over the record of its category that has the same id. */
export function updateAssetByCategory(entry: Pick<AssetEntry, 'category'>, record: unknown): void {
	switch (entry.category) {
		case 'Audio':
			return storyAudio.updateAudio(record as AudioAsset);
		case 'Animation':
			return storyAnimations.updateAnimation(record as AnimationAsset);
		case 'Image':
			return storyImages.updateImage(record as ImageAsset);
		case 'Tileset':
			return storyTilesets.update(record as TilesetAsset);
		case 'Autotile':
			return storyTerrains.updateTerrain(record as AutotileAsset);
		case 'Map object':
			return storyMapObjects.updateMapObject(record as MapObjectDefinition);
		case 'NPC':
			return characters.updateCharacter(record as Character);
		case 'Player':
			if (!isRecord(record)) return;
			return editStory((story) => {
				story.player = record as unknown as PlayerDefinition;
			});
		case 'Dialogue layout':
		case 'Choices layout':
			return updateLayout(entry.category, record);
	}
}

function updateLayout(category: LayoutCategory, record: unknown): void {
	const id = idOf(record);
	editStory((story) => {
		const list = layoutList(story, category);
		const index = list?.findIndex((layout) => idOf(layout) === id) ?? -1;
		if (!list || index < 0) return false;
		list[index] = record;
	});
}

/**
 * Deletes a record as its category says: audio leaves every sound profile, a map object leaves
 * every map, a layout moves the default, an NPC takes the hidden records only it owned along; the
 * player is never deleted. Files stay in the assets folder.
 */
export function deleteAssetByCategory(entry: Pick<AssetEntry, 'category' | 'id'>, record?: unknown): void {
	const recordId = idOf(record);
	const id = typeof recordId === 'string' ? recordId : entry.id;
	switch (entry.category) {
		case 'Animation':
			return storyAnimations.removeAnimation(id);
		case 'Image':
			return storyImages.removeImage(id);
		case 'Audio':
			return deleteAudioAssets([id]);
		case 'Tileset':
			return storyTilesets.remove(id);
		case 'Autotile':
			return storyTerrains.removeTerrain(id);
		case 'Map object':
			return storyMapObjects.removeMapObject(id);
		case 'NPC':
			return deleteCharacter(id);
		case 'Dialogue layout':
		case 'Choices layout':
			return deleteLayout(entry.category, id);
		case 'Player':
			return;
	}
}

export function deleteAudioAsset(id: string): void {
	deleteAudioAssets([id]);
}

/**
 * Removes the audio records and their ids from every sound profile (the player's, each
 * character's, each dialogue layout's), in one update of the story.
 */
export function deleteAudioAssets(ids: readonly string[]): void {
	const gone = new Set(ids.filter(isId));
	if (gone.size === 0) return;
	editStory((story) => {
		const profiles = [
			...recordsOf(story.player, 'dialogueSoundProfiles'),
			...recordsOf(story, 'characters').flatMap((character) => recordsOf(character, 'dialogueSoundProfiles')),
			...recordsOf(story.gameUI, 'dialogLayouts').flatMap((layout) =>
				recordsOf(layout, 'dialogueSoundProfiles')
			)
		];
		for (const profile of profiles) {
			const audioIds = Array.isArray(profile.audioIds) ? profile.audioIds : [];
			profile.audioIds = audioIds.filter((audioId) => !gone.has(audioId as string));
		}
		removeRecords(story, 'audio', gone);
	});
}

/** Removes the records with those ids from a list of the story, in place. */
function removeRecords(story: Story, key: string, ids: ReadonlySet<string>): void {
	const list = (story as unknown as AnyRecord)[key];
	if (!Array.isArray(list) || ids.size === 0) return;
	const kept = list.filter((record) => !ids.has(idOf(record) as string));
	if (kept.length !== list.length) list.splice(0, list.length, ...kept);
}

/**
 * Removes a layout. When it was the default, the first remaining layout becomes the default (null
 * when none remains); any other default stays (null when there was none). An id that is not in
 * the list changes nothing.
 */
export function deleteLayout(category: LayoutCategory, id: string): void {
	const fields = layoutFields[category];
	editStory((story) => {
		const list = layoutList(story, category);
		const index = list?.findIndex((layout) => idOf(layout) === id) ?? -1;
		if (!list || index < 0) return false;
		list.splice(index, 1);
		const gameUI = story.gameUI as unknown as AnyRecord;
		const before = gameUI[fields.defaultId];
		gameUI[fields.defaultId] =
			before === id ? ((idOf(list[0]) as string | undefined) ?? null) : (before ?? null);
	});
}

/**
 * Appends a new layout named "<kind> Layout <n>" (n: the list's length plus one) and makes it the
 * default when the story has none; answers its id.
 */
export function addLayout(category: LayoutCategory): string {
	const fields = layoutFields[category];
	let id = '';
	editStory((story) => {
		const holder = story as unknown as AnyRecord;
		if (!isRecord(holder.gameUI)) holder.gameUI = {};
		const gameUI = holder.gameUI as AnyRecord;
		if (!Array.isArray(gameUI[fields.list])) gameUI[fields.list] = [];
		const list = gameUI[fields.list] as unknown[];
		const used = list.map(idOf).filter((value): value is string => typeof value === 'string');
		id = generateId(fields.idLabel, used, 16);
		// Scripts reach a dialogue layout by its key: after a delete the next number may be taken.
		const keys = new Set(
			list.filter(isRecord).map((layout) => dialogueLayoutKey(layout as Pick<DialogueLayout, 'key' | 'name'>))
		);
		let n = list.length + 1;
		while (keys.has(toKey(fields.name(n)))) n++;
		list.push(fields.create(id, fields.name(n)));
		if (!gameUI[fields.defaultId]) gameUI[fields.defaultId] = id;
	});
	return id;
}

/** Every string anywhere inside a value (maps: the ids their actions and placements name). */
function collectStrings(value: unknown, into: Set<string>, seen = new Set<object>()): Set<string> {
	if (typeof value === 'string') into.add(value);
	else if (typeof value === 'object' && value !== null && !seen.has(value)) {
		seen.add(value);
		for (const inner of Object.values(value)) collectStrings(inner, into, seen);
	}
	return into;
}

/**
 * Every text the maps hold (their actions' parameters and placements): an id among them is still
 * used there ("Play NPC animation" naming an animation, say), so the record must stay.
 */
export function textsOnMaps(story: Story): Set<string> {
	return collectStrings(story?.maps, new Set<string>());
}

/** The ids an animation, image or audio owner (the player, a character) names. */
function ownedIds(owner: unknown): { animations: Set<string>; images: Set<string>; audio: Set<string> } {
	const animations = new Set<string>();
	const images = new Set<string>();
	const audio = new Set<string>();
	if (!isRecord(owner)) return { animations, images, audio };
	if (Array.isArray(owner.animations)) for (const id of owner.animations) if (isId(id)) animations.add(id);
	if (isRecord(owner.animationSet))
		for (const id of Object.values(owner.animationSet)) if (isId(id)) animations.add(id);
	for (const portrait of recordsOf(owner, 'portraits')) {
		if (!isId(portrait.assetId)) continue;
		(portrait.sourceType === 'animated' ? animations : images).add(portrait.assetId);
	}
	for (const profile of recordsOf(owner, 'dialogueSoundProfiles')) {
		if (Array.isArray(profile.audioIds)) for (const id of profile.audioIds) if (isId(id)) audio.add(id);
	}
	return { animations, images, audio };
}

/**
 * The hidden records only this character owns: its hidden animations, hidden portrait pictures
 * and the hidden audio of its sound profiles that neither the player, another character, a
 * dialogue layout's sound profile nor anything on a map names.
 */
export function hiddenRecordsOwnedBy(
	story: Story,
	characterId: string
): {
	animations: Set<string>;
	images: Set<string>;
	audio: Set<string>;
} {
	const all = recordsOf(story, 'characters');
	const owner = all.find((character) => character.id === characterId);
	const owned = ownedIds(owner);
	const elsewhere = textsOnMaps(story);
	for (const other of [story.player, ...all.filter((character) => character !== owner)]) {
		const theirs = ownedIds(other);
		for (const set of [theirs.animations, theirs.images, theirs.audio])
			for (const id of set) elsewhere.add(id);
	}
	for (const layout of recordsOf(story.gameUI, 'dialogLayouts')) {
		for (const profile of recordsOf(layout, 'dialogueSoundProfiles')) {
			if (Array.isArray(profile.audioIds)) for (const id of profile.audioIds) if (isId(id)) elsewhere.add(id);
		}
	}
	const hiddenIn = (key: string, ids: Set<string>) =>
		new Set(
			recordsOf(story, key)
				.filter(
					(record) =>
						record.hidden === true && isId(record.id) && ids.has(record.id) && !elsewhere.has(record.id)
				)
				.map((record) => record.id as string)
		);
	return {
		animations: hiddenIn('animations', owned.animations),
		images: hiddenIn('images', owned.images),
		audio: hiddenIn('audio', owned.audio)
	};
}

/** Removes a character and, in the same update, the hidden records only it owned. */
export function deleteCharacter(id: string): void {
	editStory((story) => {
		const list = (story as unknown as AnyRecord).characters;
		const index = Array.isArray(list) ? list.findIndex((character) => idOf(character) === id) : -1;
		if (!Array.isArray(list) || index < 0) return false;
		const owned = hiddenRecordsOwnedBy(story, id);
		list.splice(index, 1);
		removeRecords(story, 'animations', owned.animations);
		removeRecords(story, 'images', owned.images);
		removeRecords(story, 'audio', owned.audio);
	});
}
