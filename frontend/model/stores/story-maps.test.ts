import { get } from 'svelte/store';
import { beforeEach, describe, expect, it } from 'vitest';
import type { StoryMap } from '../map';
import { resetModel, storyWithMaps, type FakeGame } from '../testing/fake-game';
import { storyMapIds, storyMaps } from './story-maps';
import { storyStore } from './story-store';

const newMap = (id: string): StoryMap => ({
	id,
	name: id,
	tileSize: 16,
	terrainLayers: [],
	mapObjects: [],
	initialActions: [],
	storyEvents: []
});

let game: FakeGame;
beforeEach(() => {
	game = resetModel(storyWithMaps());
});

describe('starting map', () => {
	it('follows the first map as maps come and go', () => {
		const story = get(storyStore);
		expect(story.player.startingMap).toBeUndefined();
		storyMaps.addMap(newMap('a'));
		expect(story.player.startingMap).toBe('a');
		storyMaps.addMap(newMap('b'));
		storyMaps.addMap(newMap('c'));
		expect(story.player.startingMap).toBe('a');
		storyMaps.removeMap('b');
		expect(story.player.startingMap).toBe('a');
		storyMaps.removeMap('a');
		expect(story.player.startingMap).toBe('c');
		storyMaps.removeMap('c');
		expect(story.player.startingMap).toBe('');
		expect(get(storyMapIds)).toEqual([]);
	});

	it('is set when empty even if maps exist, and a story without a player gets one', () => {
		const story = storyWithMaps({ id: 'x' });
		delete (story as Partial<typeof story>).player;
		resetModel(story);
		storyMaps.addMap(newMap('y'));
		expect(story.player).toEqual({ startingMap: 'x' });
	});

	it('adds a copy of the map it is handed', () => {
		const map = newMap('a');
		storyMaps.addMap(map);
		expect(storyMaps.findMap('a')).not.toBe(map);
		expect(storyMaps.findMap('a')).toEqual(map);
		expect(storyMaps.mapExists('a')).toBe(true);
		expect(storyMaps.mapExists('zzz')).toBe(false);
	});
});

describe('maps and the running game', () => {
	it('gives each scene the current record of its map', () => {
		const story = storyWithMaps({ id: 'a' }, { id: 'b' });
		game = resetModel(story);
		const replacement = { ...story.maps[1], name: 'Renamed' };
		storyMaps.updateMap(replacement);
		expect(game.getScene('b')!.map).toBe(replacement);
		expect(game.getScene('a')!.map).toBe(story.maps[0]);
	});

	it('ignores an update of a map that does not exist', () => {
		let calls = 0;
		const unsubscribe = storyMaps.subscribe(() => calls++);
		storyMaps.updateMap(newMap('ghost'));
		storyMaps.removeMap('ghost');
		unsubscribe();
		expect(calls).toBe(1);
		expect(get(storyMapIds)).toEqual([]);
	});
});
