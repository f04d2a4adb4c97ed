import { get } from 'svelte/store';
import { beforeEach, describe, expect, it } from 'vitest';
import type { ActionEntry } from '../actions';
import { resetModel, storyWithMaps, type FakeGame } from '../testing/fake-game';
import { activeMap } from './active-map';
import { inGameCharacters } from './in-game-characters';
import { sceneSnapshots } from './scene-snapshots';

const spawn = (id: string, inGameCharacterId: string, characterId: string): ActionEntry => ({
	id,
	type: 'spawnNPCAction',
	inGameCharacterId,
	characterId
});

let game: FakeGame;
beforeEach(() => {
	game = resetModel(
		storyWithMaps({
			id: 'm',
			initialActions: [
				spawn('s1', 'guard-1', 'guard'),
				spawn('s2', '', 'guard'),
				{
					isConditional: true,
					id: 'c',
					variableId: '',
					comparison: '=',
					eqaulsTo: { type: 'constant', value: '' },
					actions: [spawn('s3', 'cat-1', 'cat')]
				}
			]
		})
	);
});

describe('NPCs in the active map', () => {
	it('are listed from the spawn actions only while a map scene is active', async () => {
		activeMap.setStartScene('m');
		expect(inGameCharacters.getAllInMap()).toEqual([]);
		await activeMap.switchMap('m');
		expect(inGameCharacters.getAllIds()).toEqual(['guard-1', 'cat-1']);
		expect(inGameCharacters.getAllInMap()[1]).toMatchObject({
			id: 'cat-1',
			character: 'cat',
			fromActionId: 's3'
		});
	});

	it('are added and removed in the spawned list', () => {
		inGameCharacters.add('a', 'guard', 's1');
		inGameCharacters.add('b', 'cat', 's3');
		inGameCharacters.remove('a');
		expect(get(inGameCharacters)).toEqual([{ id: 'b', character: 'cat', fromActionId: 's3' }]);
	});
});

describe('scene snapshots', () => {
	it('record NPCs and event instances with defaults for missing values', async () => {
		const scene = game.getScene('m')!;
		inGameCharacters.add('guard-1', 'guard', 's1');
		scene.NPCs.push({ inGameCharacterId: 'guard-1', x: 1, y: 2 }, { x: 3, y: 4 });
		const params = { id: 'add', type: 'addStoryEventAction', instanceId: 'i1' };
		scene.inMapStoryEvents.push(
			{ instanceId: 'i1', actionParams: params, playCount: 2 },
			{ instanceId: 'no-params' },
			{ actionParams: params }
		);
		const snapshot = await sceneSnapshots.snapshotScene(scene);
		expect(snapshot).toEqual({
			mapId: 'm',
			spawnedNPCs: [
				{ inGameCharacterId: 'guard-1', characterId: 'guard', x: 1, y: 2 },
				{ inGameCharacterId: '', characterId: '', x: 3, y: 4 }
			],
			activeStoryEvents: [
				{ instanceId: 'i1', actionParams: params, playCount: 2 },
				{ instanceId: '', actionParams: params, playCount: 0 }
			],
			removedStoryEventInstanceIds: []
		});
		expect(snapshot.activeStoryEvents[0].actionParams).not.toBe(params);
		expect(sceneSnapshots.getAll()).toEqual({ m: snapshot });
		sceneSnapshots.loadAll({ other: { ...snapshot, mapId: 'other' } });
		expect(sceneSnapshots.has('m')).toBe(false);
		expect(sceneSnapshots.get('other')?.mapId).toBe('other');
	});
});
