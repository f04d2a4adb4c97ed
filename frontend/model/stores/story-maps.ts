import { derived } from 'svelte/store';
import { gameHandle } from '../game-handle';
import type { StoryMap } from '../map';
import type { Story } from '../story';
import { currentStory, editStory, hasId, idsOf, listIn, noMapRecordChanged, storyStore } from './story-store';

function mapsOf(story: Story | undefined): StoryMap[] | undefined {
	return listIn<StoryMap>(story, 'maps');
}

/** Hands every map record to the game's scene of the same id, so scenes hold the current record. */
function giveMapsToScenes(maps: readonly StoryMap[] | undefined): void {
	const game = gameHandle();
	for (const map of maps ?? []) {
		if (typeof map?.id !== 'string') continue;
		const scene = game.getScene(map.id);
		if (scene) scene.map = map;
	}
}

storyStore.subscribe((story) => giveMapsToScenes(mapsOf(story)));

/** Sets the starting map on the player record, making the record when the story lacks it. */
function setStartingMap(story: Story, mapId: string): void {
	const holder = story as unknown as Record<string, unknown>;
	if (typeof holder.player !== 'object' || holder.player === null) holder.player = {};
	story.player.startingMap = mapId;
}

/** Ids of the story's maps. */
export const storyMapIds = derived(storyStore, (story) => idsOf(mapsOf(story)));

/** The story's maps, in display order. */
export const storyMaps = {
	subscribe: derived(storyStore, (story) => mapsOf(story)).subscribe,
	/** Appends a shallow copy; the first map of a story becomes its starting map. */
	addMap(map: StoryMap): void {
		editStory((story) => {
			const holder = story as unknown as Record<string, unknown>;
			if (!Array.isArray(holder.maps)) holder.maps = [];
			story.maps.push({ ...map });
			if (!story.player?.startingMap || story.maps.length === 1) setStartingMap(story, story.maps[0].id);
		}, noMapRecordChanged);
	},
	/** Removes a map; when it was the starting map, the first remaining map takes its place. */
	removeMap(id: string): void {
		editStory((story) => {
			const maps = mapsOf(story);
			const index = maps?.findIndex((map) => hasId(map, id)) ?? -1;
			if (!maps || index < 0) return false;
			maps.splice(index, 1);
			if (story.player?.startingMap === id) setStartingMap(story, maps[0]?.id ?? '');
		}, noMapRecordChanged);
	},
	updateMap(map: StoryMap): void {
		editStory(
			(story) => {
				const maps = mapsOf(story);
				const index = maps?.findIndex((entry) => hasId(entry, map.id)) ?? -1;
				if (!maps || index < 0) return false;
				maps[index] = map;
			},
			{ maps: [map.id] }
		);
	},
	findMap(id: string): StoryMap | undefined {
		return mapsOf(currentStory())?.find((map) => hasId(map, id));
	},
	storyMapIds,
	mapExists
};

export function mapExists(id: string): boolean {
	return mapsOf(currentStory())?.some((map) => hasId(map, id)) ?? false;
}
