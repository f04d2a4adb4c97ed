import Phaser from 'phaser';
import { get } from 'svelte/store';
import {
	activeMap,
	fallbackActorAnimations,
	fallbackTerrainSheetUrl,
	floatingIndicatorUrl,
	imagePlaceholderUrl,
	storyMaps,
	type AnimationAsset,
	type Portrait,
	type Story
} from '$model';
import { currentPath, getAppMode } from './app-mode';
import { assetUrlMap, toURL, type AssetUrlMap } from './asset-urls';
import { mapObjectFrameConfig } from './actors/map-object-frames';
import { MapScene } from './map-scene';
import { loadingStartMapId, storyMapIdList } from './start-map';
import { UIScene } from './ui-scene';

export const loadingSceneKey = 'loading-scene';
export const uiSceneKey = 'UIScene';
export const fallbackTerrainKey = 'fallback-terrain';
export const fallbackTilesetKey = 'fallback-tileset';

/** Texture key of an actor animation's frame strip. */
export const animationSheetKey = (id: string) => `${id}frames`;
/** Texture key of an animated map object's frame sheet. */
export const mapObjectSheetKey = (id: string) => `${id}_frames`;

function listOf<T>(value: unknown): T[] {
	return Array.isArray(value) ? (value as T[]) : [];
}

/**
 * Loads every texture, sprite sheet and sound of the story (keys are record ids), then adds one
 * map scene per map and the UI scene and shows the start map.
 */
export class LoadingScene extends Phaser.Scene {
	private readonly urls: AssetUrlMap;
	private story!: Story;

	constructor() {
		super({ key: loadingSceneKey });
		this.urls = get(assetUrlMap);
	}

	/** The URL of an asset reference: its entry in the URL map, else the reference itself. */
	toURL(reference: string | null | undefined): string {
		return toURL(this.urls, reference);
	}

	init(story: Story): void {
		this.story = story;
	}

	/** Files asked for, to tell afterwards which of them never arrived. */
	private readonly requested: { key: string; src: string; sound: boolean }[] = [];

	private loadImage(key: string, src: string): void {
		if (!src) return console.warn('[load.image] Skipping', { key, src });
		this.requested.push({ key, src, sound: false });
		this.load.image(key, src);
	}

	private loadAudio(key: string, src: string): void {
		if (!src) return console.warn('[load.audio] Skipping', { key, src });
		this.requested.push({ key, src, sound: true });
		this.load.audio(key, src);
	}

	private loadSpritesheet(
		key: string,
		src: string,
		frames: Phaser.Types.Loader.FileTypes.ImageFrameConfig
	): void {
		if (!src) return console.warn('[load.spritesheet] Skipping', { key, src });
		this.requested.push({ key, src, sound: false });
		this.load.spritesheet(key, src, frames);
	}

	preload(): void {
		const story = this.story;
		this.load.once(Phaser.Loader.Events.COMPLETE, () => this.warnAboutMissingFiles());

		this.loadImage('FloatingIndicator', floatingIndicatorUrl);
		this.loadImage('image-placeholder', imagePlaceholderUrl);

		const animations: AnimationAsset[] = [
			...fallbackActorAnimations,
			...listOf<AnimationAsset>(story?.animations).filter((animation) => animation?.url)
		];
		for (const animation of animations) {
			this.loadSpritesheet(animationSheetKey(animation.id), this.toURL(animation.url), {
				frameWidth: animation.frameWidth || 16,
				frameHeight: animation.frameHeight || 16,
				margin: animation.margin || 0,
				spacing: animation.spacing || 0
			});
		}
		this.load.once(Phaser.Loader.Events.COMPLETE, () => this.createActorAnimations(animations));

		this.loadImage(fallbackTerrainKey, fallbackTerrainSheetUrl);
		this.loadImage(fallbackTilesetKey, fallbackTerrainSheetUrl);

		for (const terrain of listOf<{ id: string; autoTilesetSrc: string }>(story?.terrains))
			this.loadImage(terrain.id, this.toURL(terrain.autoTilesetSrc));

		for (const definition of listOf<NonNullable<Story['mapObjects']>[number]>(story?.mapObjects)) {
			if (definition.type === 'animated') {
				const frames = mapObjectFrameConfig(definition);
				this.loadSpritesheet(mapObjectSheetKey(definition.id), this.toURL(definition.src), {
					frameWidth: frames.frameWidth,
					frameHeight: frames.frameHeight,
					margin: frames.margin,
					spacing: frames.spacing
				});
			} else {
				this.loadImage(definition.id, this.toURL(definition.src));
			}
		}

		for (const tileset of listOf<{ id: string; src: string }>(story?.terrainTilesets))
			this.loadImage(tileset.id, this.toURL(tileset.src));
		for (const audio of listOf<{ id: string; key: string }>(story?.audio))
			this.loadAudio(audio.id, this.toURL(audio.key));
		for (const image of listOf<{ id: string; url: string }>(story?.images))
			this.loadImage(image.id, this.toURL(image.url));

		// Documents before schema 2 kept portrait images on the portrait itself.
		type OldPortrait = Portrait & { src?: string };
		const portraits = [
			...listOf<OldPortrait>(story?.player?.portraits),
			...listOf<{ portraits?: OldPortrait[] }>(story?.characters).flatMap((c) =>
				listOf<OldPortrait>(c?.portraits)
			)
		];
		for (const portrait of portraits)
			if (portrait?.src) this.loadImage(portrait.id, this.toURL(portrait.src));
	}

	/** A file that failed leaves its key empty; the game goes on without it. */
	private warnAboutMissingFiles(): void {
		for (const { key, src, sound } of this.requested) {
			const loaded = sound ? this.cache.audio.exists(key) : this.textures.exists(key);
			if (!loaded) console.warn('[runtime] Could not load', key, src);
		}
	}

	private createActorAnimations(animations: AnimationAsset[]): void {
		for (const animation of animations) {
			const sheet = animationSheetKey(animation.id);
			if (!this.textures.exists(sheet) || this.anims.exists(animation.id)) continue;
			this.anims.create({
				key: animation.id,
				frames: this.anims.generateFrameNumbers(sheet),
				frameRate: animation.frameRate || 4,
				repeat: -1
			});
		}
	}

	create(): void {
		const story = this.story;
		for (const audio of listOf<{ id: string }>(story?.audio)) {
			if (this.cache.audio.exists(audio.id)) this.sound.add(audio.id);
		}
		const maps = get(storyMaps) ?? [];
		for (const map of maps) {
			if (typeof map?.id !== 'string' || !map.id) continue;
			this.scene.add(map.id, new MapScene(map.id), false, { map, story });
		}
		this.scene.add(uiSceneKey, new UIScene(), true);

		const mapIds = storyMapIdList({ maps } as Story);
		if (mapIds.length === 0) {
			(this.game as { mapScenesAdded?: boolean }).mapScenesAdded = true;
			console.warn("There's no map in this story");
			return;
		}
		// Scenes added while the framework processes its queue are registered on its next step. The
		// start map is chosen then: a map made active meanwhile (the editor's address) is the one shown.
		this.whenSceneRegistered(mapIds[mapIds.length - 1], () => {
			(this.game as { mapScenesAdded?: boolean }).mapScenesAdded = true;
			const startId = loadingStartMapId({
				mapIds,
				startingMap: story?.player?.startingMap,
				remembered: activeMap.getLastActiveMapId(),
				active: get(activeMap),
				mode: getAppMode(currentPath())
			});
			if (!startId) return;
			activeMap
				.switchMap(startId)
				.then(() => window.dispatchEvent(new Event('resize')))
				.catch((error) => console.warn('[runtime] Could not show the start map', error));
		});
	}

	private whenSceneRegistered(key: string, run: () => void): void {
		if (this.game.scene.getScene(key)) return run();
		this.game.events.once(Phaser.Core.Events.POST_STEP, () => this.whenSceneRegistered(key, run));
	}
}
