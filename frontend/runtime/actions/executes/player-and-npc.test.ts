import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activeMap, inGameCharacters, type Story } from '$model';
import { resetModel, storyWithMaps, type FakeGame } from '$model/testing/fake-game';
import { installSceneSeams, sceneSeams } from '../../scene-seams';
import { installBuiltInActions } from './install';
import { StandInCamera, StandInNpc, StandInPlayer, standInScene } from './stand-ins';

let undo: (() => void)[];
let warn: ReturnType<typeof vi.spyOn>;
const flush = () => vi.advanceTimersByTimeAsync(0);

function storyWithCharacter(): Story {
	const story = storyWithMaps({ id: 'town' }, { id: 'forest' });
	story.characters = [
		{ id: 'guard', name: 'Guard', key: 'guard', description: '', animationSet: { down: 'g-down' } }
	];
	return story;
}

beforeEach(() => {
	vi.useFakeTimers();
	warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
	vi.spyOn(console, 'log').mockImplementation(() => {});
	resetModel(storyWithCharacter());
	undo = [
		installBuiltInActions(),
		installSceneSeams({
			actors: {
				...sceneSeams.actors,
				createNpc: (_scene, x, y, id) => new StandInNpc(id, x, y) as never
			}
		})
	];
});

afterEach(() => {
	for (const step of undo.reverse()) step();
	vi.useRealTimers();
	vi.restoreAllMocks();
});

describe('Move player', () => {
	it('instant rounds to whole pixels and applies the facing', async () => {
		const { play, player } = standInScene();
		const state = play({ type: 'movePlayerAction', position: { x: 10.6, y: 3.2 }, faceDirection: 'left' });
		await flush();
		expect(state.ended).toBe(true);
		expect([player.x, player.y, player.facing]).toEqual([11, 3, 'left']);
	});

	it('walking waits for the arrival unless told not to; "none" keeps the facing', async () => {
		const { play, player } = standInScene();
		const walking = play({
			type: 'movePlayerAction',
			position: { x: 80, y: 0 },
			instant: false,
			speedMultiplier: 2,
			faceDirection: 'up'
		});
		await vi.advanceTimersByTimeAsync(499);
		expect(walking.ended).toBe(false);
		await vi.advanceTimersByTimeAsync(1);
		expect(walking.ended).toBe(true);
		expect([player.x, player.facing]).toEqual([80, 'up']);

		const quick = play({
			type: 'movePlayerAction',
			position: { x: 0, y: 0 },
			instant: false,
			waitForCompletion: false,
			faceDirection: 'none'
		});
		await flush();
		expect(quick.ended).toBe(true);
		expect(player.x).toBe(80);
		await vi.advanceTimersByTimeAsync(1000);
		expect([player.x, player.facing]).toEqual([0, 'up']);
	});

	it('without a position warns and ends', async () => {
		const { play } = standInScene();
		const state = play({ type: 'movePlayerAction' });
		await flush();
		expect(state.ended).toBe(true);
		expect(warn).toHaveBeenCalledWith('No position specified for Move player');
	});
});

describe('player control, animations and facing', () => {
	it('toggle player movement enables, disables (also by default) and toggles', async () => {
		const { play, player } = standInScene();
		const modes: [string | undefined, boolean][] = [
			[undefined, true],
			['enable', false],
			['toggle', true],
			['toggle', false],
			['disable', true]
		];
		for (const [mode, disabled] of modes) {
			play({ type: 'togglePlayerMovementAction', mode });
			await flush();
			expect(player.disableMoveInput).toBe(disabled);
		}
	});

	it('a one-shot animation ends its action when it settles, or at once without waiting', async () => {
		const { play, player } = standInScene();
		const waiting = play({ type: 'playPlayerAnimationAction', animationId: 'wave' });
		await flush();
		expect(player.playing?.id).toBe('wave');
		expect(waiting.ended).toBe(false);
		player.playing!.finish();
		await flush();
		expect(waiting.ended).toBe(true);

		const quick = play({ type: 'playPlayerAnimationAction', animationId: 'bow', waitForCompletion: false });
		const none = play({ type: 'playPlayerAnimationAction', animationId: '' });
		await flush();
		expect(quick.ended && none.ended).toBe(true);
		expect(player.playing?.id).toBe('bow');
	});

	it('movement animations merge trimmed entries over the current set, and a later change builds on it', async () => {
		const { play, player } = standInScene();
		player.animationSet = { up: 'old-up', down: 'old-down' };
		play({ type: 'setPlayerMovementAnimationsAction', up: '  new-up ', down: '   ', idleLeft: 'rest' });
		await flush();
		expect(player.animationSet).toEqual({ up: 'new-up', down: 'old-down', idleLeft: 'rest' });
		play({ type: 'setPlayerMovementAnimationsAction', down: 'new-down' });
		await flush();
		expect(player.animationSet).toEqual({ up: 'new-up', down: 'new-down', idleLeft: 'rest' });
	});

	it('set player direction defaults to "down"', async () => {
		const { play, player } = standInScene();
		play({ type: 'setPlayerDirectionAction', direction: 'right' });
		await flush();
		expect(player.facing).toBe('right');
		play({ type: 'setPlayerDirectionAction' });
		await flush();
		expect(player.facing).toBe('down');
	});
});

describe('Spawn and despawn NPC', () => {
	const spawn = (extra: Record<string, unknown> = {}) => ({
		type: 'spawnNPCAction',
		id: 'spawn-1',
		characterId: 'guard',
		inGameCharacterId: 'g1',
		position: { x: 12.5, y: 40 },
		faceDirection: 'left',
		...extra
	});

	it('spawning twice with one id keeps one NPC and warns', async () => {
		const { play, npcs } = standInScene();
		play(spawn());
		play(spawn({ position: { x: 99, y: 99 } }));
		await flush();
		expect(npcs).toHaveLength(1);
		expect([npcs[0].x, npcs[0].y, npcs[0].facing]).toEqual([12.5, 40, 'left']);
		expect(warn).toHaveBeenCalledWith('Actor already in game.');
		expect(get(inGameCharacters)).toEqual([{ id: 'g1', character: 'guard', fromActionId: 'spawn-1' }]);
	});

	it.each([
		['an unknown character', { characterId: 'nobody' }],
		['no in-game id', { inGameCharacterId: '' }],
		['no character', { characterId: '' }]
	])('with %s warns and spawns nothing', async (_name, extra) => {
		const { play, npcs } = standInScene();
		const state = play(spawn(extra));
		await flush();
		expect(state.ended).toBe(true);
		expect(npcs).toHaveLength(0);
		expect(warn).toHaveBeenCalledWith('Cannot spawn actor, missing parameters');
	});

	it('despawn removes the NPC from the scene and the spawned list', async () => {
		const { play, npcs } = standInScene();
		play(spawn());
		await flush();
		play({ type: 'despawnNpcAction', inGameCharacterId: 'g1' });
		play({ type: 'despawnNpcAction' });
		await flush();
		expect(npcs).toHaveLength(0);
		expect(get(inGameCharacters)).toEqual([]);
		expect(warn).toHaveBeenCalledWith('No NPC specified for despawn');
	});
});

describe('NPC actions', () => {
	function withNpc() {
		const stage = standInScene();
		const npc = new StandInNpc('g1', 0, 0);
		stage.npcs.push(npc);
		return { ...stage, npc };
	}

	it('Move NPC instant keeps fractions', async () => {
		const { play, npc } = withNpc();
		const state = play({
			type: 'moveNpcAction',
			inGameCharacterId: 'g1',
			position: { x: 10.6, y: 3.2 },
			instant: true
		});
		await flush();
		expect(state.ended).toBe(true);
		expect([npc.x, npc.y]).toEqual([10.6, 3.2]);
	});

	it('Move NPC at x2 walks at twice the speed, ends 100 ms after arrival and restores the speed', async () => {
		const { play, npc } = withNpc();
		const state = play({
			type: 'moveNpcAction',
			inGameCharacterId: 'g1',
			position: { x: 140, y: 0 },
			speedMultiplier: 2,
			faceDirection: 'right'
		});
		await flush();
		expect(npc.speed).toBe(140);
		await vi.advanceTimersByTimeAsync(1000);
		expect(npc.x).toBe(140);
		expect(state.ended).toBe(false);
		await vi.advanceTimersByTimeAsync(100);
		expect(state.ended).toBe(true);
		expect(npc.speed).toBe(70);
		expect(npc.facing).toBe('right');
	});

	it('Move NPC without waiting ends at once and restores the speed on arrival', async () => {
		const { play, npc } = withNpc();
		const state = play({
			type: 'moveNpcAction',
			inGameCharacterId: 'g1',
			position: { x: 70, y: 0 },
			speedMultiplier: 0.5,
			waitForCompletion: false
		});
		await flush();
		expect(state.ended).toBe(true);
		expect(npc.speed).toBe(35);
		await vi.advanceTimersByTimeAsync(2100);
		expect([npc.x, npc.speed]).toEqual([70, 70]);
	});

	it('Move NPC ends when the NPC is despawned on the way', async () => {
		const { play, scene } = withNpc();
		const state = play({ type: 'moveNpcAction', inGameCharacterId: 'g1', position: { x: 700, y: 0 } });
		await vi.advanceTimersByTimeAsync(500);
		scene.removeNPC('g1');
		await flush();
		expect(state.ended).toBe(true);
	});

	it('two chase starts at x2 leave the NPC at four times its speed; stop and toggle', async () => {
		const { play, npc } = withNpc();
		play({ type: 'setNpcChasePlayerAction', inGameCharacterId: 'g1', speedMultiplier: 2 });
		play({ type: 'setNpcChasePlayerAction', inGameCharacterId: 'g1', mode: 'start', speedMultiplier: 2 });
		await flush();
		expect([npc.speed, npc.isChasing]).toEqual([280, true]);
		play({ type: 'setNpcChasePlayerAction', inGameCharacterId: 'g1', mode: 'toggle', speedMultiplier: 2 });
		await flush();
		expect([npc.speed, npc.isChasing]).toEqual([280, false]);
		play({ type: 'setNpcChasePlayerAction', inGameCharacterId: 'g1', mode: 'toggle', speedMultiplier: 0.5 });
		await flush();
		expect([npc.speed, npc.isChasing]).toEqual([140, true]);
	});

	it.each([
		['repeat and wait', { repeat: true, waitForCompletion: true }, 'at once'],
		['wait without repeat', { repeat: false, waitForCompletion: true }, 'on completion'],
		['no wait', { repeat: false, waitForCompletion: false }, 'at once'],
		['defaults (repeat on, no wait)', {}, 'at once']
	])('a patrol with %s ends %s', async (_name, extra, when) => {
		const { play, npc } = withNpc();
		const state = play({
			type: 'setNpcMovementRouteAction',
			inGameCharacterId: 'g1',
			path: [{ x: 1, y: 2 }],
			speedMultiplier: 2,
			...extra
		});
		await flush();
		expect(npc.patrol?.path).toEqual([{ x: 1, y: 2 }]);
		expect(npc.speed).toBe(140);
		expect(state.ended).toBe(when === 'at once');
		npc.stopPatrol();
		await flush();
		expect(state.ended).toBe(true);
		// The route's speed stays.
		expect(npc.speed).toBe(140);
	});

	it.each([
		['0 (a cleared field)', 0],
		['a negative number', -3],
		['infinity', Infinity],
		['a text', '2'],
		['null', null]
	])('a speed multiplier of %s counts as 1: walks end and speeds stay usable', async (_, multiplier) => {
		const { play, npc, player } = withNpc();
		const walk = play({
			type: 'moveNpcAction',
			inGameCharacterId: 'g1',
			position: { x: 70, y: 0 },
			speedMultiplier: multiplier
		});
		await flush();
		expect(npc.speed).toBe(70);
		await vi.advanceTimersByTimeAsync(1100);
		expect([walk.ended, npc.x, npc.speed]).toEqual([true, 70, 70]);

		play({ type: 'setNpcChasePlayerAction', inGameCharacterId: 'g1', speedMultiplier: multiplier });
		play({
			type: 'setNpcMovementRouteAction',
			inGameCharacterId: 'g1',
			path: [{ x: 1, y: 1 }],
			speedMultiplier: multiplier
		});
		await flush();
		expect(npc.speed).toBe(70);

		const playerWalk = play({
			type: 'movePlayerAction',
			position: { x: 80, y: 0 },
			instant: false,
			speedMultiplier: multiplier
		});
		await vi.advanceTimersByTimeAsync(1000);
		expect([playerWalk.ended, player.x]).toEqual([true, 80]);
	});

	it('a waiting patrol stopped early by a Stop route action ends too', async () => {
		const { play, npc } = withNpc();
		const route = play({
			type: 'setNpcMovementRouteAction',
			inGameCharacterId: 'g1',
			path: [{ x: 1, y: 2 }],
			repeat: false,
			waitForCompletion: true
		});
		await flush();
		play({ type: 'setNpcMovementRouteAction', inGameCharacterId: 'g1', mode: 'stop' });
		await flush();
		expect(route.ended).toBe(true);
		expect(npc.patrol).toBeNull();
	});

	it('visibility: set-opacity 0 hides, show brings it back at full opacity', async () => {
		const { play, npc } = withNpc();
		const steps: [Record<string, unknown>, boolean, number][] = [
			[{ mode: 'set-opacity', opacity: 0 }, false, 0],
			[{ mode: 'show' }, true, 1],
			[{ mode: 'set-opacity', opacity: 0.4 }, true, 0.4],
			[{ mode: 'hide' }, false, 0.4],
			[{ mode: 'toggle' }, true, 0.4]
		];
		for (const [extra, visible, alpha] of steps) {
			play({ type: 'setNpcVisibilityAction', inGameCharacterId: 'g1', ...extra });
			await flush();
			expect([npc.visible, npc.alpha]).toEqual([visible, alpha]);
		}
	});

	it.each([
		['setNpcVisibilityAction', 'No NPC specified for Set NPC visibility'],
		['setNpcDirectionAction', 'No NPC specified for Set NPC direction'],
		['setNpcChasePlayerAction', 'No NPC specified for Set NPC chase player'],
		['setNpcMovementRouteAction', 'No NPC specified for Set NPC movement route']
	])('%s warns without an id and names an NPC not in the scene', async (type, message) => {
		const { play } = withNpc();
		const without = play({ type });
		const unknown = play({ type, inGameCharacterId: 'ghost' });
		await flush();
		expect(without.ended && unknown.ended).toBe(true);
		expect(warn).toHaveBeenCalledWith(message);
		expect(warn).toHaveBeenCalledWith('NPC ghost not found');
	});

	it('NPC animations: movement set merges onto the NPC, a one-shot waits for its end', async () => {
		const { play, npc } = withNpc();
		npc.animationSet = { up: 'a', down: 'b' };
		play({
			type: 'setNpcMovementAnimationsAction',
			animationSet: { inGameCharacterId: 'g1', animations: { up: 'c', left: ' ' } }
		});
		await flush();
		expect(npc.animationSet).toEqual({ up: 'c', down: 'b' });

		const state = play({
			type: 'playNpcAnimationAction',
			animation: { inGameCharacterId: 'g1', animationId: 'jump' }
		});
		await flush();
		expect(state.ended).toBe(false);
		npc.playing!.finish();
		await flush();
		expect(state.ended).toBe(true);
	});
});

describe('Change active map', () => {
	let game: FakeGame;
	let cameras: Record<string, StandInCamera>;
	let players: Record<string, StandInPlayer>;

	beforeEach(async () => {
		game = resetModel(storyWithCharacter());
		game.mode = 'play';
		cameras = {};
		players = {};
		for (const [key, scene] of game.scenes) {
			cameras[key] = new StandInCamera();
			players[key] = new StandInPlayer();
			Object.assign(scene, { cameras: { main: cameras[key] }, player: players[key] });
		}
		await activeMap.switchMap('town');
	});

	it('fades out, switches, places the player, fades in, and stops the rest of its list', async () => {
		const { runner, game: runtimeGame } = standInScene({ variables: [{ id: 'v', defaultValue: 0 }] });
		const done = runner.playActions([
			{
				id: '1',
				name: 'Go',
				type: 'changeActiveMapAction',
				destination: { mapId: 'forest', position: { x: 5, y: 6 } }
			},
			{
				id: '2',
				name: 'Set',
				type: 'setVariableAction',
				variableId: 'v',
				value: { type: 'constant', value: 1 }
			}
		]);
		await vi.advanceTimersByTimeAsync(250);
		expect(cameras.town.fades).toEqual(['out 350']);
		expect(get(activeMap)).toBe('town');
		cameras.town.emit('camerafadeoutcomplete');
		await vi.advanceTimersByTimeAsync(10);
		await done;
		expect(get(activeMap)).toBe('forest');
		expect([players.forest.x, players.forest.y]).toEqual([5, 6]);
		expect(cameras.forest.fades).toEqual(['in 350']);
		expect(runtimeGame.variables.get('v')?.value).toBe(0);
	});

	it('without a map or a position warns and ends normally', async () => {
		const { play } = standInScene();
		for (const destination of [{ mapId: 'forest' }, { position: { x: 1, y: 1 } }, undefined]) {
			const state = play({ type: 'changeActiveMapAction', destination: destination as never });
			await flush();
			expect(state).toEqual({ ended: true, result: {} });
		}
		expect(warn).toHaveBeenCalledWith('Missing change active map config');
		expect(cameras.town.fades).toEqual([]);
	});

	it('a map the game has no scene of ends normally on the old map, which fades back in', async () => {
		game.scenes.delete('forest');
		const { play } = standInScene();
		const state = play({
			type: 'changeActiveMapAction',
			destination: { mapId: 'forest', position: { x: 1, y: 1 } }
		});
		await flush();
		cameras.town.emit('camerafadeoutcomplete');
		await vi.advanceTimersByTimeAsync(10);
		expect(state).toEqual({ ended: true, result: {} });
		expect(get(activeMap)).toBe('town');
		expect(cameras.town.fades).toEqual(['out 350', 'in 350']);
		expect(players.town.x).toBe(0);
	});
});
