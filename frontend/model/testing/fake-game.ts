/**
 * A stand-in for the running game with the surface the model stores use. Scenes are created
 * asynchronously after they are started or switched to, as in the real game.
 */
import { get, type Readable } from 'svelte/store';
import type { AppMode, GameHandle, InMapStoryEventHandle, MapSceneHandle, NpcHandle } from '../game-handle';
import type { StoryMap } from '../map';
import { deepCopy, defaultStory, type Story } from '../story';
import { activeMap } from '../stores/active-map';
import { inGameCharacters } from '../stores/in-game-characters';
import { clearInGameImages } from '../stores/in-game-images';
import { sceneSnapshots } from '../stores/scene-snapshots';
import { storyStore } from '../stores/story-store';
import { setGameHandle } from '../game-handle';

export class FakeScene implements MapSceneHandle {
	sceneCreated = false;
	asleep = false;
	NPCs: NpcHandle[] = [];
	inMapStoryEvents: InMapStoryEventHandle[] = [];
	private createdListeners: (() => void)[] = [];
	readonly scene: MapSceneHandle['scene'];
	readonly events: MapSceneHandle['events'] = {
		once: (_event, callback) => this.createdListeners.push(callback)
	};

	constructor(
		private game: FakeGame,
		key: string,
		public map: StoryMap
	) {
		this.scene = {
			key,
			switch: (target: string) => {
				game.log.push(`switch ${key} -> ${target}`);
				this.asleep = true;
				game.run(target);
			}
		};
	}

	create(): void {
		this.sceneCreated = true;
		for (const listener of this.createdListeners.splice(0)) listener();
	}
}

export class FakeGame implements GameHandle {
	mode: AppMode = 'editor';
	/** True while the game is still loading the story's files (its map scenes are not there yet). */
	loading = false;
	readonly scenes = new Map<string, FakeScene>();
	readonly log: string[] = [];

	/** One not-yet-created scene per map of the story, as the loading scene adds them. */
	constructor(story: Story = get(storyStore)) {
		for (const map of story.maps ?? []) this.scenes.set(map.id, new FakeScene(this, map.id, map));
	}

	appMode(): AppMode {
		return this.mode;
	}

	getScene(key: string): FakeScene | null {
		return this.loading ? null : (this.scenes.get(key) ?? null);
	}

	mapScenesAdded(): boolean {
		return !this.loading;
	}

	startScene(key: string): void {
		this.log.push(`start ${key}`);
		this.run(key);
	}

	run(key: string): void {
		const scene = this.scenes.get(key);
		if (!scene) return;
		scene.asleep = false;
		if (!scene.sceneCreated) queueMicrotask(() => scene.create());
	}
}

/** A story with the given maps (each with empty lists unless given) and the default rest. */
export function storyWithMaps(...maps: Partial<StoryMap>[]): Story {
	const story = deepCopy(defaultStory);
	story.metadata.storyId = 'abcd1234';
	story.maps = maps.map((map) => ({
		name: map.id ?? '',
		tileSize: 16,
		terrainLayers: [],
		mapObjects: [],
		initialActions: [],
		storyEvents: [],
		id: '',
		...map
	}));
	return story;
}

/** Puts every model store back to its starting state around a story and a fake game. */
export function resetModel(story: Story): FakeGame {
	storyStore.set(story);
	const game = new FakeGame(story);
	setGameHandle(game);
	activeMap.clear();
	localStorage.clear();
	clearInGameImages();
	sceneSnapshots.clear();
	inGameCharacters.set([]);
	return game;
}

/** Counts the notifications a store sends after subscribing (the first, immediate call excluded). */
export function countNotifications<T>(store: Readable<T>) {
	let calls = -1;
	const unsubscribe = store.subscribe(() => {
		calls++;
	});
	return {
		get count() {
			return calls;
		},
		unsubscribe
	};
}
