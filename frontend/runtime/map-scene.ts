import Phaser from 'phaser';
import { derived } from 'svelte/store';
import {
	clearInGameImages,
	currentStory,
	isConditionalAction,
	isPlayMode,
	sceneSnapshots,
	storyStore,
	type InMapStoryEventHandle,
	type MapSceneHandle,
	type Story,
	type StoryMap
} from '$model';
import { currentPath, getAppMode, type AppMode } from './app-mode';
import { editorViewCentre, paintedBounds } from './editor-view';
import { gameSeams } from './game-seams';
import { drawnCameraZoom } from './game-size';
import {
	bumpStoryRestartListener,
	mapScenesCreated,
	editorActionContext,
	type EditorActionContext
} from './game-stores';
import { IndicatorRectangle, PathPreview, PositionMarker } from './markers';
import { requestGameFrames } from './resting-loop';
import {
	sceneSeams,
	type ActorObject,
	type NpcActor,
	type PlayerActor,
	type PreviewPositions,
	type StoryRunnerLike,
	type ToolsControllerLike
} from './scene-seams';

/** Start data of a map scene. */
export interface MapSceneData {
	map: StoryMap;
	story: Story;
}

/** Something updated every frame by the scene (the touch triggers of story events). */
export interface FrameUpdated {
	update(): void;
}

const directions = new Set(['up', 'down', 'left', 'right']);

const wakeLoop = () => requestGameFrames();

/** An NPC preview sprite and what it was made and last drawn with. */
interface PreviewSprite {
	sprite: NpcActor;
	/** The character and its animations, as JSON: another look needs another sprite. */
	looks: string;
	alpha: number;
	facing: string;
}

/** Turns an actor so that its idle animation of that direction shows at once. */
export function faceActor(actor: ActorObject, direction: string | undefined): void {
	if (!direction || !directions.has(direction)) return;
	actor.setDirection(direction);
	actor.update();
	actor.update();
}

/**
 * One map of the running game. The loading scene adds one per map (not started); the active-map
 * store starts, sleeps and wakes them. In the editor mode the scene is also the map editor's
 * canvas. Terrain, actors, collisions, the map editor and the action runner plug in through
 * `sceneSeams`.
 */
export class MapScene extends Phaser.Scene implements MapSceneHandle {
	sceneCreated = false;
	player!: PlayerActor;
	NPCs: NpcActor[] = [];
	map!: StoryMap;
	story!: Story;
	tilemapLayers: Record<string, Phaser.Tilemaps.Tilemap> = {};
	camera!: Phaser.Cameras.Scene2D.Camera;
	inEditorMode = false;
	inGameMapObjects: Phaser.GameObjects.GameObject[] = [];
	inMapStoryEvents: InMapStoryEventHandle[] = [];
	touchTriggers: FrameUpdated[] = [];
	collisions: Phaser.GameObjects.GameObject[] = [];
	storyRunner: StoryRunnerLike;
	indicatorPreview: IndicatorRectangle | PositionMarker | null = null;
	playingDialogue = false;
	CAMERA_ZOOM = 1;
	toolsController: ToolsControllerLike | null = null;
	unsubNpcPreviews: (() => void) | null = null;
	/** The NPC preview sprites of the editor, by slot (where an NPC stands, or stood before a move). */
	private previewSprites = new Map<string, PreviewSprite>();

	constructor(key: string) {
		super({ key });
		this.storyRunner = sceneSeams.actionRunner.createStoryRunner(this);
	}

	/** The app mode of the page now. */
	get appMode(): AppMode {
		return getAppMode(currentPath());
	}

	init(data: MapSceneData): void {
		this.map = data.map;
		this.story = data.story;
		this.camera = this.cameras.main;
		this.CAMERA_ZOOM = drawnCameraZoom(this.map?.zoom, this.story?.gameConfig);
	}

	create(): void {
		const mode = this.appMode;
		const playing = isPlayMode(mode);
		this.endNpcPreviews();

		this.player = sceneSeams.actors.createPlayer(this, currentStory()?.player);
		this.initMap();
		this.initCamera();
		this.toolsController = playing ? null : sceneSeams.mapEditor.createToolsController(this);
		sceneSeams.actors.spawnMapObjects(this);
		sceneSeams.collisions.spawnMapCollisions(this);
		sceneSeams.mapEditor.attachGridOverlay(this);

		this.events.off(Phaser.Scenes.Events.WAKE, this.checkMode, this);
		this.events.on(Phaser.Scenes.Events.WAKE, this.checkMode, this);
		this.checkMode();

		// Only a created scene plays its start: a scene woken after a map change keeps its state.
		if (playing) this.playMapStart();

		this.sceneCreated = true;
		this.events.emit('scene-created');
		mapScenesCreated.update((count) => count + 1);

		if (mode === 'editor') {
			this.unsubNpcPreviews = this.showEditorNpcPreviews();
			// The player now stands where the start list puts it.
			this.placeEditorView();
		}
		this.events.off(Phaser.Scenes.Events.DESTROY, this.onDestroy, this);
		this.events.once(Phaser.Scenes.Events.DESTROY, this.onDestroy, this);
		// What is added to or taken from the map is drawn, also while the editor's loop rests.
		for (const event of [Phaser.Scenes.Events.ADDED_TO_SCENE, Phaser.Scenes.Events.REMOVED_FROM_SCENE]) {
			this.events.off(event, wakeLoop);
			this.events.on(event, wakeLoop);
		}
	}

	update(): void {
		this.player?.update();
		for (const npc of this.NPCs) npc.update();
		for (const trigger of this.touchTriggers) trigger.update();
	}

	private playMapStart(): void {
		const snapshot = sceneSnapshots.get(this.map?.id);
		if (snapshot) {
			Promise.resolve(sceneSeams.snapshots.restoreMapFromSnapshot(this, snapshot)).catch((error) =>
				console.warn('[runtime] Could not restore the map from its snapshot', error)
			);
		} else {
			this.storyRunner
				.playActions(this.map?.initialActions ?? [])
				.catch((error) => console.warn('[runtime] Initial actions failed', error));
		}
	}

	/** Stops the scene's lists and ends what they wait on: nothing on a shut scene would end it. */
	private shutDownRunner(): void {
		if (this.storyRunner.shutdown) this.storyRunner.shutdown();
		else this.storyRunner.stopActions();
	}

	private onDestroy(): void {
		this.shutDownRunner();
		this.endNpcPreviews();
	}

	private endNpcPreviews(): void {
		this.unsubNpcPreviews?.();
		this.unsubNpcPreviews = null;
	}

	addNPC(npc: NpcActor): void {
		this.NPCs.push(npc);
	}

	removeNPC(inGameCharacterId: string): void {
		const index = this.NPCs.findIndex((npc) => npc.inGameCharacterId === inGameCharacterId);
		if (index < 0) return;
		const [npc] = this.NPCs.splice(index, 1);
		npc.destroy();
	}

	/** Empties the map's actors and events and runs the create step again. */
	reset(): void {
		this.NPCs = [];
		this.inMapStoryEvents = [];
		this.shutDownRunner();
		clearInGameImages();
		gameSeams.session.clearInGameImageList();
		this.player?.removeListeners();
		this.sceneCreated = false;
		this.scene.restart();
		bumpStoryRestartListener();
	}

	remove(): void {
		this.NPCs = [];
		this.inMapStoryEvents = [];
		this.scene.remove();
	}

	initMap(): void {
		sceneSeams.terrain.buildTerrainLayers(this);
	}

	initCamera(): void {
		this.camera.setZoom(this.CAMERA_ZOOM);
		this.camera.setRoundPixels(false);
		this.camera.startFollow(this.player, false, 1, 1);
	}

	getLayerVisibility(layerId: string): boolean {
		const tilemap = this.tilemapLayers[layerId];
		return !!tilemap && tilemap.layers.some((layer) => layer.tilemapLayer?.visible);
	}

	setLayerVisibility(layerId: string, visible: boolean): void {
		const tilemap = this.tilemapLayers[layerId];
		if (!tilemap) return;
		for (const layer of tilemap.layers) layer.tilemapLayer?.setVisible(visible);
		requestGameFrames();
	}

	toggleLayerVisibility(layerId: string): boolean {
		const visible = !this.getLayerVisibility(layerId);
		this.setLayerVisibility(layerId, visible);
		return visible;
	}

	addIndicator(x: number, y: number): IndicatorRectangle {
		return new IndicatorRectangle(this, x, y);
	}

	addPositionMarker(x: number, y: number): PositionMarker {
		return new PositionMarker(this, x, y);
	}

	addIndicatorPreview(x: number, y: number): IndicatorRectangle {
		const marker = this.addIndicator(x, y).setAlpha(0.7);
		this.indicatorPreview = marker;
		return marker;
	}

	addPositionMarkerPreview(x: number, y: number): PositionMarker {
		const marker = this.addPositionMarker(x, y).setAlpha(0.7);
		this.indicatorPreview = marker;
		return marker;
	}

	/** Draws a path of the event editor's path input (its points, the lines between them, its start). */
	addPathPreview(points: readonly { x: number; y: number }[]): PathPreview {
		return new PathPreview(this, points);
	}

	/** Editor mode in the editor, play control elsewhere; the game preview keeps the player still. */
	checkMode(): void {
		const mode = this.appMode;
		if (mode === 'editor') this.enterMapEditorMode();
		else this.exitMapEditorMode();
		if (mode === 'game-preview') this.player.disablePlayerMovement();
	}

	enterMapEditorMode(): void {
		const editor = sceneSeams.mapEditor;
		// A scene woken into the editor from play shows the map again; one already in the editor
		// keeps the user's view. The create step places the view itself, once the player stands.
		const entering = !this.inEditorMode && this.sceneCreated;
		this.inEditorMode = true;
		editor.setGridOverlayVisible(editor.showSnapGrid());
		this.camera.stopFollow();
		this.player.enterEditor();
		editor.redrawGridOverlay(this);
		editor.setEditorZoom(this, editor.mapZoom() * this.CAMERA_ZOOM);
		this.camera.setRoundPixels(false);
		if (entering) this.placeEditorView();
	}

	/**
	 * Centres the editor's view on the painted part of the map when it fits the shown part of the
	 * canvas, else on the player's start (kept over the painted part).
	 */
	placeEditorView(): void {
		const camera = this.camera;
		if (!camera || !(camera.zoom > 0)) return;
		// The canvas may cover more than its container (the editor envelops its view): only the
		// shown part counts.
		const display = this.scale?.displaySize;
		const parent = this.scale?.parentSize;
		const shown = (parentLength: number | undefined, displayLength: number | undefined) =>
			parentLength && displayLength && parentLength > 0 && displayLength > 0
				? Math.min(1, parentLength / displayLength)
				: 1;
		const view = {
			width: (camera.width / camera.zoom) * shown(parent?.width, display?.width),
			height: (camera.height / camera.zoom) * shown(parent?.height, display?.height)
		};
		const map = currentStory()?.maps?.find((entry) => entry?.id === this.map?.id) ?? this.map;
		const centre = editorViewCentre(paintedBounds(map), view, {
			x: this.player?.x ?? 0,
			y: this.player?.y ?? 0
		});
		camera.centerOn(centre.x, centre.y);
		sceneSeams.mapEditor.redrawGridOverlay(this);
		requestGameFrames();
	}

	exitMapEditorMode(): void {
		const editor = sceneSeams.mapEditor;
		this.inEditorMode = false;
		editor.setGridOverlayVisible(false);
		this.camera.startFollow(this.player, false, 1, 1);
		this.camera.setZoom(this.CAMERA_ZOOM);
		editor.redrawGridOverlay(this);
		if (isPlayMode(this.appMode)) this.player.exitEditor();
	}

	/**
	 * Shows where NPCs and the player stand at the action the event editor shows (or after the
	 * map's start list), brought up to date whenever the previews, the edited action or the story
	 * change. Only a scene that is not asleep draws; a sleeping one catches up when it wakes. The
	 * result ends the previews.
	 */
	showEditorNpcPreviews(): () => void {
		const previews = sceneSeams.previews;
		const sources = derived(
			[previews.editorPreviewPositions, editorActionContext, storyStore],
			(values) => values
		);
		let latest: [PreviewPositions | null, EditorActionContext | null, Story] | null = null;
		let stale = false;
		const draw = () => {
			stale = false;
			if (!latest) return;
			try {
				this.drawNpcPreviews(...latest);
			} catch (error) {
				console.warn('[runtime] Could not draw the NPC previews', error);
			}
			requestGameFrames();
		};
		const unsubscribe = sources.subscribe((values) => {
			latest = values;
			if (this.sys?.isSleeping?.()) stale = true;
			else draw();
		});
		const onWake = () => {
			if (stale) draw();
		};
		this.events.on(Phaser.Scenes.Events.WAKE, onWake);
		return () => {
			unsubscribe();
			this.events.off(Phaser.Scenes.Events.WAKE, onWake);
			this.clearPreviewSprites();
		};
	}

	private clearPreviewSprites(): void {
		for (const preview of this.previewSprites.values()) preview.sprite.destroy();
		this.previewSprites.clear();
	}

	/**
	 * Brings the preview sprites to the wanted ones: a sprite whose NPC keeps its character and
	 * animations is moved, turned and faded in place; only new or changed ones are made, and only
	 * those no longer wanted are destroyed.
	 */
	private drawNpcPreviews(
		given: PreviewPositions | null,
		context: EditorActionContext | null,
		story: Story
	): void {
		if (!this.sys?.displayList) {
			this.clearPreviewSprites();
			return;
		}
		const previews = sceneSeams.previews;
		const map = story?.maps?.find((entry) => entry?.id === this.map?.id) ?? this.map;
		const positions =
			given ?? previews.previewPositionsForMap(map?.initialActions ?? [], map?.storyEvents ?? []);
		const characterOf = (id: string | undefined) =>
			id ? story?.characters?.find((character) => character?.id === id) : undefined;
		const wanted = new Set<string>();
		const placeNpc = (
			id: string,
			entry: { x?: number; y?: number; characterId?: string; faceDirection?: string } | undefined,
			alpha: number
		) => {
			const character = characterOf(entry?.characterId);
			if (!entry || !character || typeof entry.x !== 'number' || typeof entry.y !== 'number') return;
			// The NPC where it stands, and the faded one where it stood before the edited move.
			const slot = `${alpha === 1 ? 'at' : 'before'}:${id}`;
			wanted.add(slot);
			const looks = JSON.stringify([character.id, character.animationSet ?? null]);
			const facing = entry.faceDirection ?? '';
			const kept = this.previewSprites.get(slot);
			// A turn is shown on the sprite kept; going back to no facing takes a fresh one.
			const reusable =
				kept &&
				kept.looks === looks &&
				kept.sprite.scene &&
				(kept.facing === facing || directions.has(facing));
			if (kept && reusable) {
				if (kept.sprite.x !== entry.x || kept.sprite.y !== entry.y) {
					kept.sprite.setPosition(entry.x, entry.y);
					kept.sprite.update();
				}
				if (kept.alpha !== alpha) kept.sprite.setAlpha(alpha);
				if (kept.facing !== facing) faceActor(kept.sprite, facing);
				Object.assign(kept, { alpha, facing });
				return;
			}
			kept?.sprite.destroy();
			const sprite = sceneSeams.actors.createNpc(this, entry.x, entry.y, id, character.animationSet);
			sprite.setAlpha(alpha);
			faceActor(sprite, facing);
			this.previewSprites.set(slot, { sprite, looks, alpha, facing });
		};

		for (const [id, entry] of Object.entries(positions?.npcs ?? {})) placeNpc(id, entry, 1);

		const player = positions?.player;
		this.player.setPosition(player?.x ?? 0, player?.y ?? 0);
		faceActor(this.player, player?.faceDirection ?? 'down');

		const action = context?.action;
		const npcId = action?.inGameCharacterId;
		if (
			action &&
			!isConditionalAction(action) &&
			action.type === 'moveNpcAction' &&
			typeof npcId === 'string' &&
			npcId
		) {
			const before = previews.previewPositionBeforeAction(
				context.breadcrumbPath ?? null,
				// The whole start list: a move inside a conditional is found there too.
				map?.initialActions ?? [],
				map?.storyEvents ?? [],
				action.id,
				context.conditionalId,
				npcId
			);
			placeNpc(npcId, before, 0.5);
		}

		for (const [slot, preview] of this.previewSprites) {
			if (wanted.has(slot)) continue;
			preview.sprite.destroy();
			this.previewSprites.delete(slot);
		}
	}
}
