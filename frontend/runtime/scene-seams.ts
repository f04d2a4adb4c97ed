/**
 * The map scene's collaborators.
 *
 * A `MapScene` draws terrain, spawns actors and map objects, hands itself to the map editor, plays
 * action lists and previews positions, but none of that work lives in the scene: each collaborator
 * plugs in here. Every seam starts with a default that does nothing (or makes an invisible
 * stand-in where the scene needs an object to hold on to), so a game runs before the collaborator
 * exists, and nothing here pretends to be the collaborator.
 *
 * Plug in with `installSceneSeams({ terrain: ..., actors: ... })`; it returns a function that puts
 * back what was there before (tests use it). Scenes read the registry when they need a
 * collaborator, so an installation takes effect for every scene created afterwards.
 */
import type Phaser from 'phaser';
import type { Readable } from 'svelte/store';
import { readable } from 'svelte/store';
import type { ActionEntry, AnimationSet, MapSnapshot, PlayerDefinition, StoryEvent } from '$model';
import { StoryRunner } from './actions/story-runner';
import type { MapScene } from './map-scene';

// --- actors and map objects -------------------------------------------------------------------

/** Facing of an actor; anything else passed to `setDirection` means "no turn". */
export type FaceDirection = 'up' | 'down' | 'left' | 'right';

/** A game object the camera can follow and the scene can move, turn and update every frame. */
export type ActorObject = Phaser.GameObjects.GameObject &
	Phaser.GameObjects.Components.Transform & {
		/** Called by the scene once per frame. */
		update(): void;
		/** Turns the actor on its next `update` without moving it. */
		setDirection(direction: string): void;
		setAlpha(alpha: number): unknown;
	};

/** What the map scene asks of the player sprite. */
export type PlayerActor = ActorObject & {
	/** Leaves play control: movement input off (editor mode). */
	enterEditor(): void;
	/** Takes play control: movement input on (play modes). */
	exitEditor(): void;
	/** Movement input off (the game preview shows the player standing; dialogue and choices). */
	disablePlayerMovement(): void;
	/** Movement input on again. */
	enablePlayerMovement(): void;
	/** Ends the player's input subscriptions and handlers. */
	removeListeners(): void;
};

/** What the map scene asks of an NPC sprite. */
export type NpcActor = ActorObject & { inGameCharacterId: string };

export interface ActorsSeam {
	/** The player of a map scene, at world (0, 0). */
	createPlayer(scene: MapScene, player: PlayerDefinition | undefined): PlayerActor;
	/** An NPC at a point (the editor's previews; the NPC actions make theirs the same way). */
	createNpc(
		scene: MapScene,
		x: number,
		y: number,
		inGameCharacterId: string,
		animationSet: AnimationSet | undefined
	): NpcActor;
	/** Places the sprites of the map's map-object placements. */
	spawnMapObjects(scene: MapScene): void;
}

// --- terrain -----------------------------------------------------------------------------------

export interface TerrainSeam {
	/** Builds a tilemap per terrain layer of `scene.map` into `scene.tilemapLayers`. */
	buildTerrainLayers(scene: MapScene): void;
}

// --- collisions --------------------------------------------------------------------------------

export interface CollisionsSeam {
	/** Makes the map's collision rectangles (`scene.map.mapCollisions`) into `scene.collisions`. */
	spawnMapCollisions(scene: MapScene): void;
}

// --- map editor ----------------------------------------------------------------------------------

/** The map editor's per-scene tools controller; the scene only keeps it. */
export interface ToolsControllerLike {
	setActiveTool?(toolId: string): void;
	destroy?(): void;
}

export interface MapEditorSeam {
	/** The scene's tools controller outside the play modes; null when there is no map editor. */
	createToolsController(scene: MapScene): ToolsControllerLike | null;
	/** Hooks the page's grid overlay to the scene (redraws on resize). */
	attachGridOverlay(scene: MapScene): void;
	setGridOverlayVisible(visible: boolean): void;
	redrawGridOverlay(scene: MapScene): void;
	/** The "Show grid" setting. */
	showSnapGrid(): boolean;
	/** The editor zoom, as a factor of the scene's `CAMERA_ZOOM`. */
	mapZoom(): number;
	/** Gives the camera an editor zoom (never below `minEditorCameraZoom`). */
	setEditorZoom(scene: MapScene, zoom: number): void;
}

/** The smallest camera zoom of the editor. */
export const minEditorCameraZoom = 0.25;

// --- action runner and snapshots ---------------------------------------------------------------

/** The per-scene player of action lists. */
export interface StoryRunnerLike {
	/** Resolves when the list has finished or was stopped. */
	playActions(actions: ActionEntry[]): Promise<void>;
	/** Stops every list of this runner. */
	stopActions(): void;
	/** Stops every list and ends the actions still in progress (the scene is shutting down). */
	shutdown?(): void;
}

export interface ActionRunnerSeam {
	createStoryRunner(scene: MapScene): StoryRunnerLike;
}

export interface SnapshotSeam {
	/** Puts back spawned NPCs and event instances of a map left earlier (or of a loaded save). */
	restoreMapFromSnapshot(scene: MapScene, snapshot: MapSnapshot): void | Promise<void>;
}

// --- the event editor's position previews -----------------------------------------------------

export interface PreviewNpcEntry {
	x?: number;
	y?: number;
	characterId?: string;
	faceDirection?: string;
}

export interface PreviewPositions {
	npcs: Record<string, PreviewNpcEntry>;
	player?: { x?: number; y?: number; faceDirection?: string };
}

/** The event editor's trail to the action it shows (null without one). */
export type BreadcrumbTrail = unknown;

export interface PreviewPositionsSeam {
	/** Set by the event editor while it shows an action list or an action; null otherwise. */
	editorPreviewPositions: Readable<PreviewPositions | null>;
	/** Positions after the whole start list of a map. */
	previewPositionsForMap(initialActions: ActionEntry[], storyEvents: StoryEvent[]): PreviewPositions;
	/** An NPC's entry just before an action (its own effect excluded), or undefined. */
	previewPositionBeforeAction(
		trail: BreadcrumbTrail,
		initialActions: ActionEntry[],
		storyEvents: StoryEvent[],
		actionId: string,
		conditionalId: string | undefined,
		npcInstanceId: string
	): PreviewNpcEntry | undefined;
}

// --- the registry ------------------------------------------------------------------------------

export interface SceneSeams {
	actors: ActorsSeam;
	terrain: TerrainSeam;
	collisions: CollisionsSeam;
	mapEditor: MapEditorSeam;
	actionRunner: ActionRunnerSeam;
	snapshots: SnapshotSeam;
	previews: PreviewPositionsSeam;
}

/**
 * An invisible, motionless stand-in for an actor: something for the camera to follow and the scene
 * to hold until the actor sprites are plugged in.
 */
function standInActor(scene: MapScene, x: number, y: number): ActorObject {
	const zone = scene.add.zone(x, y, 1, 1) as unknown as ActorObject;
	zone.update = () => {};
	zone.setDirection = () => {};
	zone.setAlpha = () => zone;
	return zone;
}

const nothing = () => {};

const defaults: SceneSeams = {
	actors: {
		createPlayer: (scene) =>
			Object.assign(standInActor(scene, 0, 0), {
				enterEditor: nothing,
				exitEditor: nothing,
				disablePlayerMovement: nothing,
				enablePlayerMovement: nothing,
				removeListeners: nothing
			}),
		createNpc: (scene, x, y, inGameCharacterId) =>
			Object.assign(standInActor(scene, x, y), { inGameCharacterId }),
		spawnMapObjects: nothing
	},
	terrain: { buildTerrainLayers: nothing },
	collisions: { spawnMapCollisions: nothing },
	mapEditor: {
		createToolsController: () => null,
		attachGridOverlay: nothing,
		setGridOverlayVisible: nothing,
		redrawGridOverlay: nothing,
		showSnapGrid: () => false,
		mapZoom: () => 1,
		// The camera needs an editor zoom even without the map editor; the map editor adds its
		// grid refresh on top of this.
		setEditorZoom: (scene, zoom) => {
			scene.cameras.main.setZoom(Math.max(minEditorCameraZoom, zoom));
		}
	},
	actionRunner: {
		createStoryRunner: (scene) => new StoryRunner(scene)
	},
	snapshots: { restoreMapFromSnapshot: nothing },
	previews: {
		editorPreviewPositions: readable(null),
		previewPositionsForMap: () => ({ npcs: {} }),
		previewPositionBeforeAction: () => undefined
	}
};

export const defaultSceneSeams: Readonly<SceneSeams> = Object.freeze(defaults);

/** The collaborators scenes use now. */
export const sceneSeams: SceneSeams = { ...defaultSceneSeams };

/** Plugs collaborators in; the result puts back the ones that were there before. */
export function installSceneSeams(seams: Partial<SceneSeams>): () => void {
	const before = { ...sceneSeams };
	Object.assign(sceneSeams, seams);
	return () => {
		Object.assign(sceneSeams, before);
	};
}
