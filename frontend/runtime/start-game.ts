/**
 * Starting and restarting the game of the open story inside the page element "game".
 *
 * `startGame` calls never overlap: each waits for the one before it, so two callers (the game
 * container mounting while a save is being loaded, say) can never leave two games or two canvases.
 * A `restartGame` asked for while a restart runs is kept (the latest one, with its map id) and runs
 * once the current restart has ended, so a restart after a late change is never lost.
 */
import { get } from 'svelte/store';
import {
	activeMap,
	clearInGameImages,
	currentStory,
	mapExists,
	sceneSnapshots,
	setGameHandle,
	storyStore,
	type Story
} from '$model';
import { currentPath, getAppMode, standaloneFlag } from './app-mode';
import { appState } from './app-state.svelte';
import { assetUrlMap, buildAssetUrlMap } from './asset-urls';
import { installBuiltInActions } from './actions/executes/install';
import { installDialogueActions } from './dialogue/dialogue-actions';
import { installStoryEventActions } from './story-events/story-event-actions';
import { gameSeams, runGameStartPreparations } from './game-seams';
import { gameVolume } from './game-volume';
import { bumpStoryRestartListener, mapScenesCreated } from './game-stores';
import { installRestingLoop } from './resting-loop';
import { LoadingScene, loadingSceneKey } from './loading-scene';
import { MusicManager } from './music-manager';
import { RuntimeVariables } from './runtime-variables';
import { pickStartMap } from './start-map';
import { warnWhenWorldMissing } from './world-check';
import { gameConfigFor, gameHandleFor, StoryGame } from './story-game';

export const gameElementId = 'game';
export const overlayElementId = 'ui-overlay';
export const gridOverlayCanvasId = 'grid-overlay-canvas';

/** How long a restart waits for the start map's scene, and how often it looks. */
export const restartTimeoutMs = 10_000;
export const restartPollMs = 100;

export interface StartGameOptions {
	/** The map to start on, when it exists. */
	initialMapId?: string | null;
}

function nextAnimationFrame(): Promise<void> {
	return new Promise((resolve) => {
		if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => resolve());
		else setTimeout(resolve, 16);
	});
}

/** Copies the inline style of the game's canvas onto the overlay so the overlay covers it exactly. */
export function alignOverlay(): void {
	const host = document.getElementById(gameElementId);
	const overlay = document.getElementById(overlayElementId);
	if (!host || !overlay) return;
	const canvas = Array.from(host.querySelectorAll('canvas')).find((c) => c.id !== gridOverlayCanvasId);
	if (!canvas) return;
	overlay.setAttribute('style', canvas.getAttribute('style') ?? '');
	// A game that follows its container gets no width or height in its style: the overlay, which
	// has no size of its own, then takes the canvas's drawn size so that it still covers it.
	if (!canvas.style.width) overlay.style.width = `${canvas.clientWidth}px`;
	if (!canvas.style.height) overlay.style.height = `${canvas.clientHeight}px`;
}

/**
 * The page's running game, or null. (Until a game is set, `window.game` may name the element with
 * the id "game" instead: the browser exposes elements with ids on the window.)
 */
export function runningGame(): StoryGame | null {
	const game = (window as { game?: unknown }).game;
	return game && !(game instanceof Element) && typeof (game as StoryGame).destroy === 'function'
		? (game as StoryGame)
		: null;
}

let startQueue: Promise<void> = Promise.resolve();

/** Starts a game of the story, replacing the running one. Calls run one after another. */
export function startGame(story: Story, options: StartGameOptions = {}): Promise<void> {
	const run = startQueue.then(() => runStartGame(story, options));
	startQueue = run.catch(() => {});
	return run;
}

async function runStartGame(story: Story, { initialMapId }: StartGameOptions): Promise<void> {
	installBuiltInActions();
	installDialogueActions();
	installStoryEventActions();
	const session = gameSeams.session;
	session.cancelDialogue();
	session.cancelChoices();
	session.clearInGameImageList();
	clearInGameImages();

	const old = runningGame();
	if (old) {
		window.game = undefined;
		// The stores must not reach the destroyed game's scenes when no new game follows.
		setGameHandle();
		old.destroy(true);
	}
	await nextAnimationFrame();
	await runGameStartPreparations();

	if (initialMapId && mapExists(initialMapId)) activeMap.setStartScene(initialMapId);
	appState.loading = true;
	warnWhenWorldMissing();
	try {
		if (!standaloneFlag) {
			const folder = gameSeams.projectAssets.activeProjectFolder();
			if (!folder) {
				console.error('No active project folder set');
				return;
			}
			assetUrlMap.set(await buildAssetUrlMap(folder, story));
		}

		const game = new StoryGame(gameConfigFor(story, getAppMode(currentPath())));
		// In the editor the loop sleeps while the map is at rest; edits of the story, a switch of
		// map and a new scene wake it.
		game.restingLoop = installRestingLoop(game, () => getAppMode(currentPath()) === 'editor', [
			storyStore,
			activeMap,
			mapScenesCreated
		]);
		setGameHandle(gameHandleFor(game));
		session.installGameCrashHandler(game);
		game.scene.add(loadingSceneKey, new LoadingScene(), true, story);
		alignOverlay();
		game.scale.on('resize', alignOverlay);
		game.variables = new RuntimeVariables(story);
		game.musicManager = new MusicManager(game);
		if (game.sound) game.sound.volume = get(gameVolume);
		if (!session.hasPendingSaveRecord()) sceneSnapshots.clear();
		appState.loading = false;
		if (!document.getElementById(gameElementId)) game.destroy(true);
	} finally {
		appState.loading = false;
	}
}

/**
 * Resolves true once the active map has a created scene (in the step that creates it), false after
 * the time-out.
 */
function waitForActiveMapScene(): Promise<boolean> {
	return new Promise((resolve) => {
		const began = Date.now();
		let settled = false;
		let timer: ReturnType<typeof setTimeout> | undefined;
		let unsubscribe: (() => void) | null = null;
		const settle = (found: boolean) => {
			if (settled) return;
			settled = true;
			clearTimeout(timer);
			unsubscribe?.();
			resolve(found);
		};
		const created = () => {
			try {
				return !!activeMap.scene;
			} catch (error) {
				console.warn('[runtime] Could not look for the active map scene', error);
				return false;
			}
		};
		const look = () => {
			if (created()) return settle(true);
			if (Date.now() - began >= restartTimeoutMs) return settle(false);
			timer = setTimeout(look, restartPollMs);
		};
		timer = setTimeout(look, restartPollMs);
		// A map scene that has just been created is looked at at once, not at the next look.
		unsubscribe = mapScenesCreated.subscribe(() => {
			if (created()) settle(true);
		});
		if (settled) unsubscribe();
	});
}

async function runRestart(mapId: string | null | undefined): Promise<void> {
	const element = document.getElementById(gameElementId);
	if (!element) {
		console.warn('restartGame skipped because #game container is not mounted');
		return;
	}
	try {
		const story = currentStory();
		const startId = pickStartMap(story, mapId);
		element.style.visibility = 'hidden';
		await startGame(story, { initialMapId: startId });
		if (await waitForActiveMapScene()) bumpStoryRestartListener();
		else console.warn('restartGame timed out waiting for active map scene');
	} catch (error) {
		console.error('[runtime] Restart failed', error);
	} finally {
		if (element.isConnected) element.style.visibility = 'visible';
	}
}

interface PendingRestart {
	mapId: string | null | undefined;
	settle: () => void;
	done: Promise<void>;
}

let restarting: Promise<void> | null = null;
let pendingRestart: PendingRestart | null = null;

/** Whether a restart runs now. */
export function isRestarting(): boolean {
	return restarting !== null;
}

/**
 * Restarts the game of the current story on `pickStartMap` of the requested map, with the game
 * element hidden until the start map's scene exists (at most 10 s). A request made meanwhile runs
 * once afterwards; the result settles when the restart that serves the request has ended.
 */
export function restartGame(mapId?: string | null): Promise<void> {
	if (restarting) {
		if (!pendingRestart) {
			let settle = () => {};
			const done = new Promise<void>((resolve) => (settle = resolve));
			pendingRestart = { mapId, settle, done };
		} else {
			pendingRestart.mapId = mapId;
		}
		return pendingRestart.done;
	}
	restarting = (async () => {
		let next: string | null | undefined = mapId;
		let served: (() => void) | null = null;
		for (;;) {
			try {
				await runRestart(next);
			} finally {
				served?.();
			}
			const queued: PendingRestart | null = pendingRestart;
			if (!queued) break;
			pendingRestart = null;
			next = queued.mapId;
			served = queued.settle;
		}
	})().finally(() => {
		restarting = null;
	});
	return restarting;
}
