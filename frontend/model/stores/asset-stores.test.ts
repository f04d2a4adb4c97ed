import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { countNotifications, resetModel, storyWithMaps } from '../testing/fake-game';
import {
	characters,
	newVariable,
	storyImages,
	storyMapObjects,
	storyTilesets,
	storyVariables
} from './asset-stores';
import { storyStore } from './story-store';

beforeEach(() => {
	resetModel(storyWithMaps());
});
afterEach(() => vi.restoreAllMocks());

describe('removing a map object definition', () => {
	it('removes its placements on every map in one update', () => {
		const story = storyWithMaps(
			{
				id: 'a',
				mapObjects: [
					{ id: 'p1', mapObjectId: 'tree', position: { x: 0, y: 0 } },
					{ id: 'p2', mapObjectId: 'rock', position: { x: 8, y: 0 } },
					{ id: 'p3', mapObjectId: 'tree', position: { x: 16, y: 0 } }
				]
			},
			{ id: 'b', mapObjects: [{ id: 'p1', mapObjectId: 'tree', position: { x: 0, y: 0 } }] },
			{ id: 'c' }
		);
		story.mapObjects = [
			{ id: 'tree', name: 'Tree', src: 'tree.png', type: 'static', collisionBox: null },
			{ id: 'rock', name: 'Rock', src: 'rock.png', type: 'static', collisionBox: null }
		];
		resetModel(story);
		const notifications = countNotifications(storyStore);
		storyMapObjects.removeMapObject('tree');
		notifications.unsubscribe();
		expect(notifications.count).toBe(1);
		expect(story.mapObjects.map((definition) => definition.id)).toEqual(['rock']);
		expect(story.maps.map((map) => map.mapObjects.map((placement) => placement.id))).toEqual([
			['p2'],
			[],
			[]
		]);
	});
});

describe('list views', () => {
	it('read an absent or malformed list as undefined, variables as empty, and never throw', () => {
		const story = storyWithMaps() as unknown as Record<string, unknown>;
		story.variables = 'oops';
		story.characters = { not: 'a list' };
		resetModel(story as never);
		expect(get(storyVariables)).toEqual([]);
		expect(get(characters)).toBeUndefined();
		expect(get(storyTilesets)).toBeUndefined();
		expect(storyTilesets.findTerrain('x')).toBeUndefined();
		storyVariables.removeVariable('x');
		storyVariables.addVariable(newVariable('number'));
		expect(get(storyVariables)).toHaveLength(1);
	});

	it('notify after in-place edits and replace records by id', () => {
		const notifications = countNotifications(storyTilesets);
		storyTilesets.add({ id: 't', name: 'Sheet', tileSize: 16, src: 'a.png' });
		storyTilesets.update({ id: 't', name: 'Renamed', tileSize: 16, src: 'a.png' });
		storyTilesets.update({ id: 'missing', name: '', tileSize: 0, src: '' });
		expect(notifications.count).toBe(2);
		expect(storyTilesets.findTerrain('t')?.name).toBe('Renamed');
	});

	it('makes image records with unshared fields and hides only on request', () => {
		const a = storyImages.addImage('a.png');
		const b = storyImages.addImage('b.png', { hidden: true });
		expect(a).toEqual({ id: a.id, name: 'Untitled image', url: 'a.png' });
		expect(b.hidden).toBe(true);
		expect(a.id).not.toBe(b.id);
		expect(storyImages.replaceImage(a.id, 'c.png')?.url).toBe('c.png');
		expect(storyImages.replaceImage('none', 'c.png')).toBeUndefined();
	});

	it('numbers new NPCs and keys them by name', () => {
		characters.addCharacter(characters.newCharacter());
		const second = characters.newCharacter();
		expect(second).toMatchObject({ name: 'NPC 2', key: 'npc_2', description: '' });
		expect(get(characters)).toHaveLength(1);
	});

	it('gives new variables the default value of their type', () => {
		expect(newVariable('string')).toMatchObject({ name: 'Untitled variable', defaultValue: '' });
		expect(newVariable('number').defaultValue).toBe(0);
		expect(newVariable('boolean').defaultValue).toBe(false);
	});
});
