/**
 * A game page for the browser end-to-end tests (the test page `frontend/e2e/game-page/`): it plays a fixture
 * story served next to the build, with the real player and small probes plugged into the runtime's
 * seams.
 *
 * Query: `story` (URL of the story JSON), `assets` (base URL of its asset files, which lists them
 * in "index.json"; may be another origin), `mapZoom` (the editor zoom the map editor would hold).
 * The page's tools sit on `window.__e2e`.
 */
import { get } from 'svelte/store';
import {
	activeMap,
	inGameImages,
	inGameImagesOverlay,
	sceneSnapshots,
	storyStore,
	type InGameImage,
	type InGameImageEntry,
	type MapSnapshot,
	type Story
} from '$model';
import { actionsRunning } from '../actions/runner-stores';
import { StoryRunner } from '../actions/story-runner';
import { pluginRegistry } from '../plugins/plugin-registry';
import { gameSeams, installGameSeams } from '../game-seams';
import type { MapScene } from '../map-scene';
import { NpcSprite } from '../actors/npc-sprite';
import { PlayerSprite } from '../actors/player-sprite';
import { defaultSceneSeams, installSceneSeams } from '../scene-seams';
import { restartGame, runningGame, startGame } from '../start-game';

export interface E2eProbe {
	/** How often each map's start list was played, by map id. */
	initialActionRuns: Record<string, number>;
	restartGame: typeof restartGame;
	switchMap: (mapId: string) => Promise<unknown>;
	/** The created scene of the active map, or null. */
	activeScene: () => MapScene | null;
	/** The page's plug-in registry, for plug-in actions defined by a test. */
	pluginRegistry: typeof pluginRegistry;
	/** Whether any story runner plays a list now. */
	actionsRunning: () => boolean;
	/** Every image the overlay has been told to show since the page started, by id. */
	imagesShown: Record<string, InGameImage>;
	/** The images Show Image actions have put on screen. */
	inGameImages: () => InGameImageEntry[];
	/** The snapshot kept of a map the game has left. */
	snapshot: (mapId: string) => MapSnapshot | undefined;
	/** The map scene of a map, created or not. */
	sceneOf: (mapId: string) => MapScene | null;
}

declare global {
	interface Window {
		__e2e?: E2eProbe;
	}
}

/** Loads the fixture story, plugs the probes in and starts the game; the result tears it down. */
export async function startFixtureGame(
	search: string,
	crashHandler: (game: never) => void
): Promise<() => void> {
	const query = new URLSearchParams(search);
	const assetsBase = query.get('assets') ?? '';
	const mapZoom = Number(query.get('mapZoom') ?? '1');
	const story = (await (await fetch(query.get('story') ?? '')).json()) as Story;
	const listed: string[] = await fetch(`${assetsBase}/index.json`).then((r) => (r.ok ? r.json() : []));

	const probe: E2eProbe = {
		initialActionRuns: {},
		restartGame,
		switchMap: (mapId) => activeMap.switchMap(mapId),
		activeScene: () => activeMap.scene as MapScene | null,
		pluginRegistry,
		actionsRunning: () => get(actionsRunning),
		imagesShown: {},
		inGameImages: () => get(inGameImages),
		snapshot: (mapId) => sceneSnapshots.get(mapId),
		sceneOf: (mapId) => (window.game?.scene.getScene(mapId) as MapScene | undefined) ?? null
	};
	window.__e2e = probe;
	const unwatchImages = inGameImagesOverlay.subscribe((images) => Object.assign(probe.imagesShown, images));

	const restoreGame = installGameSeams({
		projectAssets: {
			activeProjectFolder: () => 'fixture',
			listAssetFiles: async () => listed,
			collectUsedAssetRefs: () => [],
			getAssetUrl: async (_folder, ref) =>
				listed.includes(ref) ? `${assetsBase}/${encodeURIComponent(ref)}` : null
		},
		// The page's own session (saving included), with the test's crash handler.
		session: { ...gameSeams.session, installGameCrashHandler: crashHandler as never }
	});
	const restoreScene = installSceneSeams({
		actors: {
			...defaultSceneSeams.actors,
			createPlayer: (scene, player) => new PlayerSprite(scene, player),
			createNpc: (scene, x, y, id, animationSet) => new NpcSprite(scene, x, y, id, animationSet)
		},
		mapEditor: { ...defaultSceneSeams.mapEditor, mapZoom: () => mapZoom },
		// The real runner, counting how often each map's start list is played.
		actionRunner: {
			createStoryRunner: (scene) => {
				const runner = new StoryRunner(scene);
				const playActions = runner.playActions.bind(runner);
				runner.playActions = (list) => {
					if (list === scene.map?.initialActions) {
						const key = scene.scene.key;
						probe.initialActionRuns[key] = (probe.initialActionRuns[key] ?? 0) + 1;
					}
					return playActions(list);
				};
				return runner;
			}
		}
	});

	storyStore.set(story);
	await startGame(story);
	return () => {
		runningGame()?.destroy(true);
		unwatchImages();
		restoreScene();
		restoreGame();
	};
}
