import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activeMap, gameHandle, sceneSnapshots, setGameHandle } from '$model';
import { resetModel, storyWithMaps, type FakeGame } from '$model/testing/fake-game';

vi.mock('$env/dynamic/public', () => ({ env: {} }));

/** A stand-in for the framework game: counts live games and canvases in the page. */
const live = vi.hoisted(() => ({
	games: new Set<object>(),
	created: [] as { initialActive: string | null }[],
	/** The handle each started game registers (the fake game of the test). */
	handle: null as unknown
}));

vi.mock('./story-game', async () => {
	class StoryGame {
		scene = { add: vi.fn() };
		scale = { on: vi.fn() };
		events = { on: vi.fn(), once: vi.fn(), off: vi.fn() };
		canvas = document.createElement('canvas');
		variables: unknown;
		musicManager: unknown;
		constructor() {
			if (live.games.size > 0) throw new Error('two games at once');
			live.games.add(this);
			document.getElementById('game')?.append(this.canvas);
			window.game = this as never;
		}
		destroy() {
			live.games.delete(this);
			this.canvas.remove();
			if (window.game === (this as never)) window.game = undefined;
		}
	}
	return { StoryGame, gameConfigFor: () => ({}), gameHandleFor: () => live.handle };
});
vi.mock('./loading-scene', () => ({ LoadingScene: class {}, loadingSceneKey: 'loading-scene' }));
// The story event triggers are game objects of the framework, which this test never loads.
vi.mock('./story-events/story-event-actions', () => ({ installStoryEventActions: () => {} }));

const { startGame, restartGame, isRestarting } = await import('./start-game');
const { installGameSeams } = await import('./game-seams');
const { assetUrlMap } = await import('./asset-urls');
const { mapScenesCreated, storyRestartListener } = await import('./game-stores');

let fakeGame: FakeGame;
let restore: () => void;
const story = storyWithMaps({ id: 'm1' }, { id: 'm2' }, { id: 'm3' });
const started: (string | null)[] = [];

beforeEach(() => {
	document.body.innerHTML = '<div id="game"><div id="ui-overlay"></div></div>';
	live.games.clear();
	started.length = 0;
	fakeGame = resetModel(story);
	live.handle = fakeGame;
	restore = installGameSeams({
		projectAssets: {
			activeProjectFolder: () => 'proj',
			listAssetFiles: async () => ['a.png'],
			collectUsedAssetRefs: () => ['b.png'],
			getAssetUrl: async (folder, ref) => (ref === 'a.png' ? `asset://${folder}/${ref}` : null)
		}
	});
});

afterEach(() => {
	restore();
	setGameHandle();
	vi.useRealTimers();
});

const canvases = () => document.querySelectorAll('#game canvas').length;

describe('startGame', () => {
	it('serialises overlapping calls: one game and one canvas at every moment and at the end', async () => {
		const calls = [startGame(story), startGame(story), startGame(story, { initialMapId: 'm2' })];
		await Promise.all(calls);
		expect(live.games.size).toBe(1);
		expect(canvases()).toBe(1);
		expect(get(activeMap)).toBe('m2');
		expect(get(assetUrlMap)).toEqual({ 'a.png': 'asset://proj/a.png' });
	});

	it('without a project folder logs the error and makes no game', async () => {
		await startGame(story);
		expect(gameHandle().getScene('m1')).not.toBeNull();
		installGameSeams({ projectAssets: { ...defaultAssets(), activeProjectFolder: () => null } });
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		await startGame(story);
		expect(error).toHaveBeenCalledWith('No active project folder set');
		expect(live.games.size).toBe(0);
		// The game it replaced is gone: its scenes are no longer reachable through the stores.
		expect(gameHandle().getScene('m1')).toBeNull();
		error.mockRestore();
	});

	it('keeps the map snapshots only while a save waits to be loaded', async () => {
		const snapshot = {
			mapId: 'm1',
			spawnedNPCs: [],
			activeStoryEvents: [],
			removedStoryEventInstanceIds: []
		};
		sceneSnapshots.set('m1', snapshot);
		installGameSeams({ session: { ...sessionStub(), hasPendingSaveRecord: () => true } });
		await startGame(story);
		expect(sceneSnapshots.has('m1')).toBe(true);
		installGameSeams({ session: sessionStub() });
		await startGame(story);
		expect(sceneSnapshots.has('m1')).toBe(false);
	});

	it('destroys the game it made when the page lost its game element', async () => {
		const pending = startGame(story);
		document.body.innerHTML = '';
		await pending;
		expect(live.games.size).toBe(0);
	});
});

function defaultAssets() {
	return {
		activeProjectFolder: () => 'proj',
		listAssetFiles: async () => [],
		collectUsedAssetRefs: () => [],
		getAssetUrl: async () => null
	};
}

function sessionStub() {
	return {
		installGameCrashHandler: () => {},
		cancelDialogue: () => {},
		cancelChoices: () => {},
		clearInGameImageList: () => {},
		hasPendingSaveRecord: () => false
	};
}

describe('restartGame', () => {
	/** Makes every started game's start map come up as the loading scene would (or never). */
	function scenesAppear(appear: boolean) {
		installGameSeams({
			session: {
				...sessionStub(),
				installGameCrashHandler: () => {
					const id = get(activeMap);
					started.push(id);
					if (appear && id) fakeGame.getScene(id)!.create();
				}
			}
		});
	}

	it('runs a request made during a restart once afterwards, with the latest map id', async () => {
		vi.useFakeTimers();
		scenesAppear(true);
		const restarts = get(storyRestartListener);
		const first = restartGame('m1');
		const second = restartGame('m2');
		const third = restartGame('m3');
		expect(isRestarting()).toBe(true);
		await vi.runAllTimersAsync();
		await Promise.all([first, second, third]);
		expect(started).toEqual(['m1', 'm3']);
		expect(get(storyRestartListener)).toBe(restarts + 2);
		expect(isRestarting()).toBe(false);
		expect(document.getElementById('game')!.style.visibility).toBe('visible');
		expect(live.games.size).toBe(1);
	});

	it('hides the game while it waits, and after 10 s gives up without counting a restart', async () => {
		vi.useFakeTimers();
		scenesAppear(false);
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		const restarts = get(storyRestartListener);
		const done = restartGame('m2');
		await vi.advanceTimersByTimeAsync(9_000);
		expect(document.getElementById('game')!.style.visibility).toBe('hidden');
		expect(warn).not.toHaveBeenCalledWith('restartGame timed out waiting for active map scene');
		await vi.advanceTimersByTimeAsync(1_200);
		await done;
		expect(warn).toHaveBeenCalledWith('restartGame timed out waiting for active map scene');
		expect(document.getElementById('game')!.style.visibility).toBe('visible');
		expect(get(storyRestartListener)).toBe(restarts);
		warn.mockRestore();
	});

	it("shows the game in the step that creates its start map's scene, not at the next look", async () => {
		vi.useFakeTimers();
		scenesAppear(false);
		const done = restartGame('m2');
		while (!started.includes('m2')) await vi.advanceTimersByTimeAsync(1);
		await vi.advanceTimersByTimeAsync(1);
		expect(document.getElementById('game')!.style.visibility).toBe('hidden');
		fakeGame.getScene('m2')!.create();
		mapScenesCreated.update((count) => count + 1);
		await vi.advanceTimersByTimeAsync(1);
		const shown = document.getElementById('game')!.style.visibility;
		await vi.runAllTimersAsync();
		await done;
		expect(shown).toBe('visible');
	});

	it('does nothing but warn without the game element', async () => {
		document.body.innerHTML = '';
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		await restartGame();
		expect(warn).toHaveBeenCalledWith('restartGame skipped because #game container is not mounted');
		expect(live.games.size).toBe(0);
		warn.mockRestore();
	});

	it('returns to the map last shown in the editor, and to the starting map in the play-test page', async () => {
		vi.useFakeTimers();
		scenesAppear(true);
		story.player.startingMap = 'm1';
		localStorage.setItem('abcd1234:lastActiveMapId', 'm3');
		const restart = restartGame();
		await vi.runAllTimersAsync();
		await restart;
		history.replaceState(null, '', '/editor/abcd1234/play');
		const playtest = restartGame();
		await vi.runAllTimersAsync();
		await playtest;
		history.replaceState(null, '', '/');
		expect(started).toEqual(['m3', 'm1']);
	});
});
