/**
 * The model's one door to the running game.
 *
 * The stores never import the game runtime: the runtime registers a handle here when it starts
 * (`setGameHandle`). Until then, and whenever no game exists, the default handle answers that
 * there is no scene and ignores requests, so every store works without a game.
 */
import type { StoryMap } from './map';

/** How the page is being used; the runtime and the overlay behave by it. */
export type AppMode = 'editor' | 'playtest' | 'game-preview' | 'play';

/** Whether the game is being played (the play-test page or a standalone game). */
export function isPlayMode(mode: AppMode): boolean {
	return mode === 'play' || mode === 'playtest';
}

/** What the stores read of a spawned NPC. */
export interface NpcHandle {
	inGameCharacterId?: string;
	x: number;
	y: number;
}

/** What the stores read of an event instance placed on the map. */
export interface InMapStoryEventHandle {
	instanceId?: string;
	actionParams?: Record<string, unknown>;
	playCount?: number;
}

/** The part of a map scene the stores use; a map scene of the game runtime has all of it. */
export interface MapSceneHandle {
	/** Set once the scene's create step has finished; stays set across sleep and wake. */
	sceneCreated: boolean;
	/** The scene's map record; the maps view keeps it current. */
	map: StoryMap;
	NPCs: NpcHandle[];
	inMapStoryEvents: InMapStoryEventHandle[];
	scene: {
		/** The scene key, which is the map id. */
		key: string;
		/** Puts this scene to sleep and starts or wakes the scene with the key. */
		switch(key: string): unknown;
	};
	events: { once(event: 'scene-created', callback: () => void): unknown };
}

export interface GameHandle {
	/** The app mode of the current page. */
	appMode(): AppMode;
	/** The game's scene with the key, created or not; null when there is none (or no game). */
	getScene(key: string): MapSceneHandle | null;
	/** Starts the scene with the key. */
	startScene(key: string): void;
	/**
	 * Whether the game has added its map scenes (it does once the story's files are loaded); until
	 * then it starts on the map the active-map store names. Absent: added.
	 */
	mapScenesAdded?(): boolean;
}

const noGame: GameHandle = {
	appMode: () => 'editor',
	getScene: () => null,
	startScene: () => {},
	mapScenesAdded: () => false
};

let current: GameHandle = noGame;

/** Registers the running game's handle; pass nothing to go back to "no game". */
export function setGameHandle(handle?: GameHandle): void {
	current = handle ?? noGame;
}

export function gameHandle(): GameHandle {
	return current;
}
