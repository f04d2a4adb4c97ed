import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setGameHandle } from '../game-handle';
import { resetModel, storyWithMaps, type FakeGame } from '../testing/fake-game';
import { activeMap, activeMapObj } from './active-map';
import { inGameCharacters } from './in-game-characters';
import { inGameImagesOverlay, showInGameImage } from './in-game-images';
import { sceneSnapshots } from './scene-snapshots';

let game: FakeGame;
beforeEach(() => {
	game = resetModel(storyWithMaps({ id: 'town' }, { id: 'forest' }));
});
afterEach(() => vi.restoreAllMocks());

const image = {
	inGameImageId: 'img',
	imageAssetId: 'a',
	position: { x: 50, y: 50 },
	scale: { x: 1, y: 1 },
	opacity: 1,
	rotation: 0
};

describe('switchMap in the editor', () => {
	it('starts the first scene, then switches from it, remembering each map', async () => {
		const town = await activeMap.switchMap('town');
		expect(town).toBe(game.getScene('town'));
		expect(town?.sceneCreated).toBe(true);
		expect(get(activeMap)).toBe('town');
		expect(get(activeMapObj)?.id).toBe('town');
		expect(localStorage.getItem('abcd1234:lastActiveMapId')).toBe('town');

		showInGameImage(image);
		const forest = await activeMap.switchMap('forest');
		expect(forest).toBe(game.getScene('forest'));
		expect(activeMap.scene).toBe(forest);
		expect(game.log).toEqual(['start town', 'switch town -> forest']);
		expect(get(inGameImagesOverlay)).toEqual({});
		expect(activeMap.getLastActiveMapId()).toBe('forest');
		expect(sceneSnapshots.has('town')).toBe(false);
	});

	it('switching to the map already active still remembers it and keeps the images', async () => {
		await activeMap.switchMap('town');
		localStorage.clear();
		showInGameImage(image);
		expect(await activeMap.switchMap('town')).toBe(game.getScene('town'));
		expect(localStorage.getItem('abcd1234:lastActiveMapId')).toBe('town');
		expect(get(inGameImagesOverlay)).toHaveProperty('img');
		expect(game.log).toEqual(['start town']);
	});

	it('stays put for an empty or unknown id and for a map the game has no scene of', async () => {
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		const town = await activeMap.switchMap('town');
		expect(await activeMap.switchMap('')).toBe(town);
		expect(await activeMap.switchMap('nowhere')).toBe(town);
		game.scenes.delete('forest');
		expect(await activeMap.switchMap('forest')).toBe(town);
		expect(warn).toHaveBeenCalledWith('Scene never appeared in SceneManager:', 'forest');
		expect(warn).toHaveBeenCalledWith('Could not return switched map scene');
		expect(get(activeMap)).toBe('town');
	});

	it.each([
		["a game still loading the story's files", () => (game.loading = true)],
		['no game yet', () => setGameHandle()]
	])('with %s only makes the map active, where the game starts, without a warning', async (_, make) => {
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		make();
		expect(await activeMap.switchMap('forest')).toBeNull();
		expect(get(activeMap)).toBe('forest');
		expect(activeMap.getLastActiveMapId()).toBe('forest');
		expect(game.log).toEqual([]);
		expect(warn).not.toHaveBeenCalled();
	});

	it('scopes the remembered map by story id, and works without one', async () => {
		const story = storyWithMaps({ id: 'town' });
		delete story.metadata.storyId;
		resetModel(story);
		await activeMap.switchMap('town');
		expect(localStorage.getItem('lastActiveMapId')).toBe('town');
		activeMap.clear();
		expect(get(activeMap)).toBeNull();
		expect(activeMap.getLastActiveMapId()).toBe('town');
	});
});

describe('switchMap while playing', () => {
	it('snapshots the map being left and never writes the remembered map', async () => {
		game.mode = 'play';
		activeMap.setStartScene('town');
		const town = await activeMap.switchToScene(null, 'town');
		town!.NPCs.push({ inGameCharacterId: 'guard-1', x: 10, y: 20 });
		inGameCharacters.add('guard-1', 'guard', 'spawn-action');

		await activeMap.switchMap('forest');
		expect(get(activeMap)).toBe('forest');
		expect(sceneSnapshots.get('town')).toEqual({
			mapId: 'town',
			spawnedNPCs: [{ inGameCharacterId: 'guard-1', characterId: 'guard', x: 10, y: 20 }],
			activeStoryEvents: [],
			removedStoryEventInstanceIds: []
		});
		expect(localStorage.length).toBe(0);
	});
});

describe('scene of the active map', () => {
	it('is null until the scene has been created', async () => {
		activeMap.setStartScene('town');
		expect(activeMap.scene).toBeNull();
		game.startScene('town');
		await Promise.resolve();
		expect(activeMap.scene).toBe(game.getScene('town'));
	});
});
