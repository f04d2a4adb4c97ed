import Phaser from 'phaser';
import {
	currentStory,
	type MapObjectDefinition,
	type MapObjectPlacement,
	type Story,
	type StoryMap
} from '$model';
import { lookupAssetUrl } from '../asset-urls';
import { mapObjectSheetKey } from '../loading-scene';
import { actorEditorSeam } from './actor-seams';
import { makeCollisionVisual, placeCollisionVisual, syncCollisionVisibility } from './collision-visual';
import { mapObjectFrameConfig } from './map-object-frames';

/** The part of a map scene that map objects use. */
export type MapObjectScene = Phaser.Scene & {
	map: StoryMap;
	story?: Story;
	inGameMapObjects: Phaser.GameObjects.GameObject[];
	player?: Phaser.GameObjects.GameObject;
};

/** The texture of a definition: its image, or the frame sheet "<id>_frames" of an animated one. */
export function mapObjectTextureKey(definition: Pick<MapObjectDefinition, 'id' | 'type'>): string {
	return definition.type === 'animated' ? mapObjectSheetKey(definition.id) : definition.id;
}

/** A definition of the open story (the game's own story when none is open). */
export function findMapObjectDefinition(scene: MapObjectScene, id: string): MapObjectDefinition | undefined {
	const definitions = currentStory()?.mapObjects ?? scene.story?.mapObjects ?? [];
	return definitions.find((definition) => definition.id === id);
}

/** The depth of a map object: its bottom edge, raised by `depthOrigin` percent of its height. */
export function mapObjectDepth(bottom: number, height: number, depthOrigin: number | undefined): number {
	return typeof depthOrigin === 'number' && Number.isFinite(depthOrigin)
		? bottom - (depthOrigin / 100) * height
		: bottom;
}

/** A placed map object: a static physics sprite with an optional collision box. */
export class MapObjectSprite extends Phaser.Physics.Arcade.Sprite {
	/** The hover outline of the map editor (made by its editing reactions). */
	outline: Phaser.GameObjects.Rectangle | null = null;
	collisionBoxVisual: Phaser.GameObjects.Rectangle | null = null;
	lastCollisionVisibility: boolean | null = null;
	hoverCursorActive = false;
	declare scene: MapObjectScene;
	declare body: Phaser.Physics.Arcade.StaticBody;
	/** The definition id. */
	mapObjectId: string;
	/** The placement id. */
	inGameMapObjectId: string;
	mapObject: MapObjectDefinition;
	private detachEditing: () => void;
	private readonly syncVisual = () => {
		if (this.collisionBoxVisual)
			this.lastCollisionVisibility = syncCollisionVisibility(
				this.collisionBoxVisual,
				this.lastCollisionVisibility
			);
	};

	constructor(scene: MapObjectScene, placement: MapObjectPlacement, definition: MapObjectDefinition) {
		const position = placement.position ?? { x: 0, y: 0 };
		super(scene, position.x ?? 0, position.y ?? 0, mapObjectTextureKey(definition));
		this.mapObjectId = definition.id;
		this.inGameMapObjectId = placement.id;
		this.mapObject = definition;
		scene.add.existing(this);
		if (definition.type === 'animated' && scene.anims.exists(definition.id)) this.play(definition.id);
		scene.physics.add.existing(this, true);
		const box = definition.collisionBox;
		if (box && box.width > 0 && box.height > 0) {
			if (scene.player) scene.physics.add.collider(scene.player, this);
			this.fitBody();
			this.collisionBoxVisual = makeCollisionVisual(scene);
			placeCollisionVisual(this.collisionBoxVisual, this.body);
			scene.events.on(Phaser.Scenes.Events.UPDATE, this.syncVisual);
		}
		this.setDepth(mapObjectDepth(this.getBottomCenter().y ?? 0, this.displayHeight, definition.depthOrigin));
		scene.inGameMapObjects.push(this);
		this.detachEditing = actorEditorSeam.attachMapObjectEditing(this);
	}

	/** Puts the static body at the sprite, shaped by the collision box when there is one. */
	private fitBody(): void {
		const body = this.body;
		const box = this.mapObject?.collisionBox;
		// The body takes the sprite's top-left and size, then the box's size at the box's offset.
		body.offset.set(0, 0);
		body.updateFromGameObject();
		if (box && box.width > 0 && box.height > 0) {
			body.setSize(box.width, box.height, false);
			body.setOffset(box.x, box.y);
		}
	}

	/** Moves the sprite with its body, outline and collision visual. */
	setPosition(x?: number, y?: number, z?: number, w?: number): this {
		super.setPosition(x, y, z, w);
		if (this.body) this.fitBody();
		if (this.collisionBoxVisual && this.body) placeCollisionVisual(this.collisionBoxVisual, this.body);
		this.outline?.setPosition(this.x, this.y);
		return this;
	}

	destroy(fromScene?: boolean): void {
		const scene = this.scene;
		if (scene) {
			scene.events.off(Phaser.Scenes.Events.UPDATE, this.syncVisual);
			const list = scene.inGameMapObjects;
			const index = list?.indexOf(this) ?? -1;
			if (index >= 0) list.splice(index, 1);
		}
		this.detachEditing?.();
		if (this.hoverCursorActive && scene?.input) scene.input.setDefaultCursor('default');
		this.hoverCursorActive = false;
		this.outline?.destroy();
		this.outline = null;
		this.collisionBoxVisual?.destroy();
		this.collisionBoxVisual = null;
		super.destroy(fromScene);
	}
}

/** Makes the looping animation of an animated definition when its sheet is loaded. */
function createAnimationOf(scene: Phaser.Scene, definition: MapObjectDefinition): void {
	const sheet = mapObjectTextureKey(definition);
	if (definition.type !== 'animated' || scene.anims.exists(definition.id) || !scene.textures.exists(sheet))
		return;
	scene.anims.create({
		key: definition.id,
		frames: scene.anims.generateFrameNumbers(sheet, { start: 0 }),
		frameRate: mapObjectFrameConfig(definition).frameRate,
		repeat: -1
	});
}

/** The looping animations of the animated map objects placed on the scene's map. */
export function createMapObjectAnimations(scene: MapObjectScene): void {
	for (const placement of scene.map?.mapObjects ?? []) {
		const definition = findMapObjectDefinition(scene, placement.mapObjectId);
		if (definition) createAnimationOf(scene, definition);
	}
}

/**
 * A sprite for every placement of the map that has a position and whose definition exists;
 * placements of deleted definitions stay in the map, undrawn.
 */
export function spawnMapObjects(scene: MapObjectScene): void {
	createMapObjectAnimations(scene);
	for (const placement of scene.map?.mapObjects ?? []) {
		if (!placement?.position) continue;
		const definition = findMapObjectDefinition(scene, placement.mapObjectId);
		if (!definition) continue;
		new MapObjectSprite(scene, placement, definition);
	}
}

/** Loads a definition's texture with a loader of its own; fails with "Failed to load <key>". */
function loadMapObjectTexture(scene: Phaser.Scene, definition: MapObjectDefinition): Promise<void> {
	const key = mapObjectTextureKey(definition);
	const url = lookupAssetUrl(definition.src);
	const loader = new Phaser.Loader.LoaderPlugin(scene);
	return new Promise((resolve, reject) => {
		// Settled once the loader has run every event of the file: by then a loaded texture exists,
		// and a file that failed to download or to decode has left none.
		loader.once(Phaser.Loader.Events.COMPLETE, () => {
			if (scene.textures.exists(key)) resolve();
			else reject(new Error(`Failed to load ${key}`));
			queueMicrotask(() => loader.destroy());
		});
		if (definition.type === 'animated') {
			const { frameWidth, frameHeight, margin, spacing } = mapObjectFrameConfig(definition);
			loader.spritesheet(key, url, { frameWidth, frameHeight, margin, spacing });
		} else {
			loader.image(key, url);
		}
		loader.start();
	});
}

/**
 * The sprite of a placement made while the game runs, loading its texture first when needed.
 * Nothing (undefined) without a position or a definition.
 */
export async function spawnMapObject(
	scene: MapObjectScene,
	placement: MapObjectPlacement
): Promise<MapObjectSprite | undefined> {
	if (!placement?.position) return undefined;
	const definition = findMapObjectDefinition(scene, placement.mapObjectId);
	if (!definition) return undefined;
	if (!scene.textures.exists(mapObjectTextureKey(definition))) await loadMapObjectTexture(scene, definition);
	createAnimationOf(scene, definition);
	return new MapObjectSprite(scene, placement, definition);
}

/** Where the preview waits until the place tool moves it. */
const previewParking = 10000;

/** A half-transparent image of a definition that the place tool moves under the pointer. */
export class MapObjectPreview extends Phaser.GameObjects.Image {
	constructor(scene: MapObjectScene, mapObjectId: string) {
		const definition = findMapObjectDefinition(scene, mapObjectId);
		super(scene, previewParking, previewParking, definition ? mapObjectTextureKey(definition) : '__MISSING');
		this.setAlpha(0.5);
		if (definition) scene.add.existing(this);
	}
}
