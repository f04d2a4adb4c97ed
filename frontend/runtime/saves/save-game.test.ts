import { get, writable } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activeMap, inGameCharacters, sceneSnapshots, storyStore, type Story } from '$model';
import { resetModel, storyWithMaps, type FakeScene } from '$model/testing/fake-game';
import { installActionExecute } from '../actions/execute-seams';
import { RuntimeVariables } from '../runtime-variables';
import type { MapScene } from '../map-scene';

vi.mock('$env/dynamic/public', () => ({ env: {} }));

/** The running game as the save system sees it, and the game starts asked for. */
const game = vi.hoisted(() => ({
	current: null as null | {
		handle: unknown;
		variables: unknown;
		musicManager: { activeBgMusicId: string | null; setBgMusic: (o: { audioId: string }) => void };
	},
	starts: [] as { initialMapId?: string | null; pending: boolean }[]
}));

vi.mock('../start-game', async () => {
	const model = await import('$model');
	const { FakeGame } = await import('$model/testing/fake-game');
	const { RuntimeVariables } = await import('../runtime-variables');
	return {
		runningGame: () => game.current,
		/** Starts a fresh fake game on the map, as the loading scene would. */
		startGame: vi.fn(async (story: Story, { initialMapId }: { initialMapId?: string | null } = {}) => {
			const { hasPendingSaveRecord } = await import('./save-game');
			game.starts.push({ initialMapId, pending: hasPendingSaveRecord() });
			const fake = new FakeGame(story);
			model.setGameHandle(fake);
			game.current = {
				handle: fake,
				variables: new RuntimeVariables(story),
				musicManager: { activeBgMusicId: null, setBgMusic: vi.fn() }
			};
			const start = initialMapId && model.mapExists(initialMapId) ? initialMapId : story.maps[0]?.id;
			if (!start) return;
			model.activeMap.setStartScene(start);
			const scene = fake.getScene(start)!;
			Object.assign(scene, { player: { x: 0, y: 0, setPosition: vi.fn() } });
			fake.startScene(start);
		})
	};
});

const { buildSaveRecord, canSave, loadGame, pendingSaveRecord, registerSaveBlocker, saveGame } =
	await import('./save-game');
const { loadGameFromAction, saveGameFromAction, tryLoadGame } = await import('./save-game');
const { resetSaveStorageChoice } = await import('./save-storage');
const { restoreMapFromSnapshot } = await import('./restore-map');
const { startGame } = await import('../start-game');

let story: Story;

/** Starts the fake game on a map and waits for its scene. */
async function play(mapId = 'm1'): Promise<FakeScene & { player: { x: number; y: number } }> {
	await startGame(story, { initialMapId: mapId });
	await Promise.resolve();
	return activeMap.scene as FakeScene & { player: { x: number; y: number } };
}

beforeEach(() => {
	story = storyWithMaps({ id: 'm1' }, { id: 'm2' });
	story.variables = [
		{ id: 'gold', name: 'gold', type: 'number', defaultValue: 0 },
		{ id: 'name', name: 'name', type: 'string', defaultValue: undefined }
	] as Story['variables'];
	resetModel(story);
	game.starts.length = 0;
	resetSaveStorageChoice();
});
afterEach(() => {
	vi.useRealTimers();
	vi.restoreAllMocks();
});

describe('saving and loading', () => {
	it('loads the saved map, position, variables, music and snapshots without keeping the record pending', async () => {
		const scene = await play('m2');
		Object.assign(scene.player as object, { x: 40.5, y: 72.25 });
		scene.NPCs = [{ inGameCharacterId: 'guard', x: 3, y: 4 }];
		scene.inMapStoryEvents = [
			{ instanceId: 'door', actionParams: { type: 'addStoryEventAction' }, playCount: 1 }
		];
		inGameCharacters.set([{ id: 'guard', character: 'c-guard', fromActionId: 'a1' }]);
		const running = game.current!;
		(running.variables as RuntimeVariables).set('gold', 25);
		running.musicManager.activeBgMusicId = 'aud-theme.wav';

		const saved = await saveGame('slot-1', '');
		expect(saved).toMatchObject({
			version: 2,
			storyId: 'abcd1234',
			slotId: 'slot-1',
			label: 'Slot slot-1',
			activeMapId: 'm2',
			playerPosition: { x: 40.5, y: 72.25 },
			variables: [{ id: 'gold', value: 25 }, { id: 'name' }],
			activeBgMusicId: 'aud-theme.wav'
		});
		expect(saved.mapSnapshots.m2).toEqual({
			mapId: 'm2',
			spawnedNPCs: [{ inGameCharacterId: 'guard', characterId: 'c-guard', x: 3, y: 4 }],
			activeStoryEvents: [
				{ instanceId: 'door', actionParams: { type: 'addStoryEventAction' }, playCount: 1 }
			],
			removedStoryEventInstanceIds: []
		});

		// Later: another map, changed values, and a variable added to the story after saving.
		sceneSnapshots.clear();
		story.variables.push({ id: 'added', name: 'added', type: 'number', defaultValue: 7 } as never);
		storyStore.set(story);
		await play('m1');

		expect(await loadGame('slot-1')).toBe(true);
		expect(game.starts.at(-1)).toEqual({ initialMapId: 'm2', pending: true });
		expect(get(activeMap)).toBe('m2');
		const loaded = game.current!;
		const value = (id: string) => (loaded.variables as RuntimeVariables).get(id)?.value;
		expect([value('gold'), value('name'), value('added')]).toEqual([25, undefined, 7]);
		expect(loaded.musicManager.setBgMusic).toHaveBeenCalledWith({ audioId: 'aud-theme.wav' });
		expect(sceneSnapshots.get('m2')).toEqual(saved.mapSnapshots.m2);
		expect(get(pendingSaveRecord)).toBeNull();
	});

	it.each([
		['a record of another story', 'other999', 'abcd1234', false],
		['a record without a story id', '', 'abcd1234', true],
		['a record with an id into a story without one', 'abcd1234', undefined, false]
	])('%s: loaded %s', async (_what, recordStoryId, currentStoryId, loads) => {
		await play('m1');
		const record = await buildSaveRecord('s', 'S');
		localStorage.setItem('qm-save-abcd1234-s', JSON.stringify({ ...record, storyId: recordStoryId }));
		story.metadata.storyId = currentStoryId;
		if (!currentStoryId)
			localStorage.setItem('qm-save-unknown-s', JSON.stringify({ ...record, storyId: recordStoryId }));
		storyStore.set(story);
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		const starts = game.starts.length;
		expect(await loadGame('s')).toBe(loads);
		expect(game.starts.length).toBe(starts + (loads ? 1 : 0));
		if (!loads)
			expect(error).toHaveBeenCalledWith(
				'Save file belongs to a different story:',
				recordStoryId,
				'vs',
				currentStoryId ?? ''
			);
	});

	it('loads a save whose map was removed at the starting map, and says so', async () => {
		await play('m2');
		await saveGame('slot-1', 'In the old cave');
		story = storyWithMaps({ id: 'm1' });
		storyStore.set(story);
		await play('m1');

		expect(await tryLoadGame('slot-1')).toStrictEqual({
			ok: true,
			notice:
				'The map this save was made on is no longer in the story, so the game started at the starting map.'
		});
		expect(game.starts.at(-1)).toEqual({ initialMapId: 'm2', pending: true });
		expect(get(activeMap)).toBe('m1');
		// A save of a map that is still there says nothing more.
		await saveGame('slot-2', 'Here');
		expect(await tryLoadGame('slot-2')).toStrictEqual({ ok: true });
	});

	it('gives up after 10 s when the restarted game never shows a map, and clears the pending record', async () => {
		await play('m1');
		await saveGame('slot-1');
		story.maps = [];
		storyStore.set(story);
		vi.useFakeTimers({ toFake: ['setTimeout', 'requestAnimationFrame', 'Date'] });
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		let result: boolean | undefined;
		void loadGame('slot-1').then((loaded) => (result = loaded));
		await vi.advanceTimersByTimeAsync(9_000);
		expect(result).toBeUndefined();
		expect(get(pendingSaveRecord)).not.toBeNull();
		await vi.advanceTimersByTimeAsync(1_100);
		expect(result).toBe(false);
		expect(get(pendingSaveRecord)).toBeNull();
		expect(error).toHaveBeenCalledWith('Loading the save timed out waiting for the map scene:', 'm1');
	});

	it('refuses to save without an active scene or to a bad slot, storing nothing', async () => {
		await expect(buildSaveRecord('slot-1', 'x')).rejects.toThrow('Cannot save: no active scene');
		await play('m1');
		await expect(saveGame('../../story')).rejects.toThrow(/Invalid save slot name/);
		expect(localStorage.length).toBe(0);
	});

	it('logs what the Save game and Load game actions report, and never throws', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		const log = vi.spyOn(console, 'log').mockImplementation(() => {});
		await saveGameFromAction('slot-1');
		expect(error).toHaveBeenCalledWith('Failed to save game:', new Error('Cannot save: no active scene'));
		await loadGameFromAction('slot-3');
		expect(warn.mock.calls).toEqual([
			['Save slot is empty:', 'slot-3'],
			['Failed to load save slot:', 'slot-3']
		]);
		await play('m1');
		await saveGameFromAction('slot-2', 'Named');
		expect(log).toHaveBeenCalledWith('Game saved to slot:', 'slot-2');
		await loadGameFromAction('a/b');
		expect(error).toHaveBeenLastCalledWith('Failed to load game:', expect.any(Error));
	});
});

describe('canSave', () => {
	it('needs an active map and no blocker in progress', () => {
		const values: boolean[] = [];
		const stop = canSave.subscribe((value) => values.push(value));
		activeMap.setStartScene('m1');
		const dialogue = writable(false);
		const unregister = registerSaveBlocker(dialogue);
		dialogue.set(true);
		dialogue.set(false);
		dialogue.set(true);
		unregister();
		activeMap.clear();
		stop();
		expect(values.filter((v, i) => i === 0 || v !== values[i - 1])).toEqual([
			false,
			true,
			false,
			true,
			false,
			true,
			false
		]);
	});
});

describe('installSaveSystem', () => {
	it('holds saving back while a dialogue, a choice list or an action list is in progress', async () => {
		const { installSaveSystem } = await import('./install');
		const { playingDialogue } = await import('../dialogue/playback');
		const { playingChoices } = await import('../dialogue/choices');
		const uninstall = installSaveSystem();
		activeMap.setStartScene('m1');
		try {
			expect(get(canSave)).toBe(true);
			for (const busy of [playingDialogue, playingChoices]) {
				busy.set(true);
				expect(get(canSave)).toBe(false);
				busy.set(false);
				expect(get(canSave)).toBe(true);
			}
		} finally {
			activeMap.clear();
			uninstall();
		}
	});
});

describe('restoreMapFromSnapshot', () => {
	it('spawns the saved NPCs, places the triggers with their play counts and the player of the loaded map', async () => {
		const spawned: unknown[] = [];
		const undo = [
			installActionExecute('spawnNPCAction', (action, context) => {
				spawned.push(action);
				context.endAction({});
			}),
			installActionExecute('addStoryEventAction', (action, context) => {
				context.scene.inMapStoryEvents.push({
					instanceId: action.instanceId as string,
					actionParams: action,
					playCount: 0
				});
				context.endAction({});
			})
		];
		const setPosition = vi.fn();
		const scene = {
			map: { id: 'm2' },
			scene: { key: 'm2' },
			player: { setPosition },
			inMapStoryEvents: [{ instanceId: 'old', playCount: 5 }]
		} as unknown as MapScene;
		const snapshot = {
			mapId: 'm2',
			spawnedNPCs: [{ inGameCharacterId: 'guard', characterId: 'c-guard', x: 3.5, y: 4 }],
			activeStoryEvents: [
				{
					instanceId: 'door',
					actionParams: { id: 'a9', type: 'addStoryEventAction', instanceId: 'door' },
					playCount: 1
				}
			],
			removedStoryEventInstanceIds: []
		};
		pendingSaveRecord.set({ activeMapId: 'm2', playerPosition: { x: 40.5, y: 8 } } as never);
		await restoreMapFromSnapshot(scene, snapshot);
		pendingSaveRecord.set({ activeMapId: 'm1', playerPosition: { x: 1, y: 1 } } as never);
		await restoreMapFromSnapshot({ ...scene, inMapStoryEvents: [] } as unknown as MapScene, {
			...snapshot,
			spawnedNPCs: []
		});
		pendingSaveRecord.set(null);
		for (const step of undo) step();

		expect(spawned).toEqual([
			{
				id: 'restore-guard',
				type: 'spawnNPCAction',
				characterId: 'c-guard',
				inGameCharacterId: 'guard',
				position: { x: 3.5, y: 4 }
			}
		]);
		expect(scene.inMapStoryEvents.map((e) => [e.instanceId, e.playCount])).toEqual([
			['old', 5],
			['door', 1]
		]);
		expect(setPosition.mock.calls).toEqual([[40.5, 8]]);
	});

	it.each([
		['another action type', 'loadGameAction'],
		['a plug-in action type', 'plugin:evil:run'],
		['no type', undefined]
	])('a saved trigger naming %s is placed again by the Add event routine only', async (_, type) => {
		const played: string[] = [];
		const undo = [
			installActionExecute('addStoryEventAction', (action, context) => {
				played.push(`add:${String(action.instanceId)}`);
				context.endAction({});
			}),
			installActionExecute('loadGameAction', (_action, context) => {
				played.push('load');
				context.endAction({});
			})
		];
		const scene = {
			map: { id: 'm1' },
			scene: { key: 'm1' },
			player: null,
			inMapStoryEvents: []
		} as unknown as MapScene;
		await restoreMapFromSnapshot(scene, {
			mapId: 'm1',
			spawnedNPCs: [],
			activeStoryEvents: [
				{
					instanceId: 'door',
					actionParams: { id: 'a1', type, instanceId: 'door', slotId: 'slot-1' },
					playCount: 0
				}
			],
			removedStoryEventInstanceIds: []
		} as never);
		for (const step of undo) step();
		expect(played).toEqual(['add:door']);
	});
});
