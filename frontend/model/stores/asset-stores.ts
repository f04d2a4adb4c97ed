/**
 * Views of the story's record lists. Each gives the list (undefined when the story has none)
 * and writes its operations back into `storyStore`, one update per operation.
 */
import { derived, type Readable } from 'svelte/store';
import { generateId, toKey } from '../ids';
import type { MapObjectPlacement } from '../map';
import {
	defaultValueForType,
	deepCopy,
	newImageTemplate,
	type AnimationAsset,
	type AudioAsset,
	type AutotileAsset,
	type Character,
	type ImageAsset,
	type MapObjectDefinition,
	type Story,
	type StoryVariable,
	type StoryVariableType,
	type TilesetAsset
} from '../story';
import { currentStory, editStory, ensureList, hasId, idsOf, listIn, storyStore } from './story-store';

type ListKey =
	| 'animations'
	| 'audio'
	| 'images'
	| 'terrainTilesets'
	| 'terrains'
	| 'mapObjects'
	| 'variables'
	| 'characters';

/** The plain list operations every view shares. */
function listOperations<T extends { id: string }>(key: ListKey) {
	return {
		list: (): T[] | undefined => listIn<T>(currentStory(), key),
		add(record: T): void {
			editStory((story) => {
				ensureList<T>(story, key).push(record);
			});
		},
		remove(id: string): void {
			editStory((story) => {
				const list = listIn<T>(story, key);
				const index = list?.findIndex((entry) => hasId(entry, id)) ?? -1;
				if (!list || index < 0) return false;
				list.splice(index, 1);
			});
		},
		update(record: T): void {
			editStory((story) => {
				const list = listIn<T>(story, key);
				const index = list?.findIndex((entry) => hasId(entry, record.id)) ?? -1;
				if (!list || index < 0) return false;
				list[index] = record;
			});
		},
		find(id: string): T | undefined {
			return listIn<T>(currentStory(), key)?.find((entry) => hasId(entry, id));
		}
	};
}

function listView<T>(key: ListKey): Readable<T[] | undefined> {
	return derived(storyStore, (story) => listIn<T>(story, key));
}

const animations = listOperations<AnimationAsset>('animations');
export const storyAnimations = {
	subscribe: listView<AnimationAsset>('animations').subscribe,
	addAnimation: animations.add,
	removeAnimation: animations.remove,
	updateAnimation: animations.update,
	findAnimation: animations.find
};

const audio = listOperations<AudioAsset>('audio');
export const storyAudio = {
	subscribe: listView<AudioAsset>('audio').subscribe,
	addAudio: audio.add,
	removeAudio: audio.remove,
	updateAudio: audio.update,
	findAudio: audio.find
};

const images = listOperations<ImageAsset>('images');
export const storyImages = {
	subscribe: listView<ImageAsset>('images').subscribe,
	/** Makes, appends and returns a new image record for an asset reference. */
	addImage(url: string, options: { hidden?: boolean } = {}): ImageAsset {
		const image: ImageAsset = deepCopy(newImageTemplate);
		image.id = generateId('image', idsOf(images.list()));
		image.url = url;
		if (options.hidden === true) image.hidden = true;
		images.add(image);
		return image;
	},
	removeImage: images.remove,
	updateImage: images.update,
	findImage: images.find,
	/** Points an image at another file; returns the image, or undefined when there is none. */
	replaceImage(id: string, url: string): ImageAsset | undefined {
		const image = images.find(id);
		if (!image) return undefined;
		image.url = url;
		images.update(image);
		return image;
	}
};

const tilesets = listOperations<TilesetAsset>('terrainTilesets');
export const storyTilesets = {
	subscribe: listView<TilesetAsset>('terrainTilesets').subscribe,
	add: tilesets.add,
	remove: tilesets.remove,
	update: tilesets.update,
	/** Finds a tileset by id. */
	findTerrain: tilesets.find
};

const terrains = listOperations<AutotileAsset>('terrains');
export const storyTerrains = {
	subscribe: listView<AutotileAsset>('terrains').subscribe,
	addTerrain: terrains.add,
	removeTerrain: terrains.remove,
	updateTerrain: terrains.update,
	findTerrain: terrains.find
};

const mapObjects = listOperations<MapObjectDefinition>('mapObjects');
export const storyMapObjects = {
	subscribe: listView<MapObjectDefinition>('mapObjects').subscribe,
	addMapObject: mapObjects.add,
	/** Removes the definition and, in the same update, every placement of it on every map. */
	removeMapObject(id: string): void {
		editStory((story: Story) => {
			const list = listIn<MapObjectDefinition>(story, 'mapObjects');
			if (list) {
				const index = list.findIndex((entry) => hasId(entry, id));
				if (index >= 0) list.splice(index, 1);
			}
			for (const map of listIn<object>(story, 'maps') ?? []) {
				const placements = listIn<MapObjectPlacement>(map, 'mapObjects');
				if (!placements) continue;
				const kept = placements.filter((placement) => placement?.mapObjectId !== id);
				if (kept.length !== placements.length) placements.splice(0, placements.length, ...kept);
			}
		});
	},
	updateMapObject: mapObjects.update,
	findMapObject: mapObjects.find
};

const variables = listOperations<StoryVariable>('variables');
export const storyVariables = {
	/** The variables; an absent list reads as empty. */
	subscribe: derived(storyStore, (story) => listIn<StoryVariable>(story, 'variables') ?? []).subscribe,
	addVariable: variables.add,
	removeVariable: variables.remove,
	updateVariable: variables.update,
	findVariable: variables.find
};

/** A new variable record (not added), its id unique among the given ids (default: the story's). */
export function newVariable(
	type: StoryVariableType,
	usedIds: readonly string[] = idsOf(variables.list())
): StoryVariable {
	return {
		id: generateId('', usedIds),
		name: 'Untitled variable',
		type,
		defaultValue: defaultValueForType(type)
	};
}

const characterList = listOperations<Character>('characters');
export const characters = {
	subscribe: listView<Character>('characters').subscribe,
	addCharacter: characterList.add,
	removeCharacter: characterList.remove,
	updateCharacter: characterList.update,
	/** A new NPC record "NPC <n>" (not added); the creating editor adds its animations. */
	newCharacter(): Character {
		const list = characterList.list() ?? [];
		const name = `NPC ${list.length + 1}`;
		return { id: generateId('character', idsOf(list)), name, key: toKey(name), description: '' };
	}
};
