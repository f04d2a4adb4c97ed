/**
 * The undoable edits of placed map objects and collision rectangles. Each writes the record first,
 * then the game object, and ends by writing the map to the story. Ids are drawn when the command
 * is made, so redo brings back the same ids.
 */
import { deepCopy, generateId, type MapCollision, type MapObjectPlacement } from '$model';
import { CollisionRectangle, type CollisionBounds } from '$runtime/collisions/collision-rectangle';
import { spawnMapObject, type MapObjectSprite } from '$runtime/actors/map-object-sprite';
import type { MapEditorCommand } from '../command-manager.svelte';
import { commitSceneMap } from '../commit-scene-map';
import type { MapSceneLike } from '../scene-types';

type Point = { x: number; y: number };

function spriteOf(scene: MapSceneLike, placementId: string): MapObjectSprite | undefined {
	return scene.inGameMapObjects.find(
		(sprite) => (sprite as MapObjectSprite).inGameMapObjectId === placementId
	) as MapObjectSprite | undefined;
}

function rectangleOf(scene: MapSceneLike, inGameId: string): CollisionRectangle | undefined {
	return scene.collisions.find((object) => (object as CollisionRectangle).inGameId === inGameId) as
		CollisionRectangle | undefined;
}

function placementOf(scene: MapSceneLike, placementId: string): MapObjectPlacement | undefined {
	return scene.map.mapObjects?.find((placement) => placement.id === placementId);
}

function spawn(scene: MapSceneLike, placement: MapObjectPlacement): void {
	Promise.resolve(spawnMapObject(scene as never, placement)).catch((error) =>
		console.error('[map-editor] Could not show the map object', error)
	);
}

function removePlacement(scene: MapSceneLike, placementId: string): void {
	if (scene.map.mapObjects) scene.map.mapObjects = scene.map.mapObjects.filter((p) => p.id !== placementId);
	spriteOf(scene, placementId)?.destroy();
}

export class PlaceMapObjectCommand implements MapEditorCommand {
	readonly placement: MapObjectPlacement;

	constructor(
		readonly scene: MapSceneLike,
		position: Point,
		mapObjectId: string
	) {
		const used = (scene.map.mapObjects ?? []).map((p) => p.id);
		this.placement = {
			id: generateId('placement', used),
			mapObjectId,
			position: { x: position.x, y: position.y }
		};
	}

	execute(): void {
		const copy = deepCopy(this.placement);
		this.scene.map.mapObjects?.push(copy);
		spawn(this.scene, copy);
		commitSceneMap(this.scene);
	}

	undo(): void {
		removePlacement(this.scene, this.placement.id);
		commitSceneMap(this.scene);
	}
}

export class MoveMapObjectCommand implements MapEditorCommand {
	prevPosition: Point | null = null;

	constructor(
		readonly scene: MapSceneLike,
		readonly position: Point,
		readonly placementId: string
	) {
		this.position = { x: position.x, y: position.y };
	}

	execute(): void {
		const placement = placementOf(this.scene, this.placementId);
		if (!placement?.position) return;
		this.prevPosition = { ...placement.position };
		placement.position = { ...this.position };
		spriteOf(this.scene, this.placementId)?.setPosition(this.position.x, this.position.y);
		commitSceneMap(this.scene);
	}

	undo(): void {
		const placement = placementOf(this.scene, this.placementId);
		if (!placement || !this.prevPosition) return;
		placement.position = { ...this.prevPosition };
		spriteOf(this.scene, this.placementId)?.setPosition(this.prevPosition.x, this.prevPosition.y);
		commitSceneMap(this.scene);
	}
}

export class RemoveMapObjectCommand implements MapEditorCommand {
	readonly placement: MapObjectPlacement | null;

	constructor(
		readonly scene: MapSceneLike,
		readonly placementId: string
	) {
		const found = placementOf(scene, placementId);
		this.placement = found ? deepCopy(found) : null;
	}

	execute(): void {
		if (!this.placement) return;
		removePlacement(this.scene, this.placementId);
		commitSceneMap(this.scene);
	}

	undo(): void {
		if (!this.placement) return;
		const copy = deepCopy(this.placement);
		this.scene.map.mapObjects?.push(copy);
		spawn(this.scene, copy);
		commitSceneMap(this.scene);
	}
}

export class AddCollisionCommand implements MapEditorCommand {
	readonly record: MapCollision;

	constructor(
		readonly scene: MapSceneLike,
		x: number,
		y: number,
		width: number,
		height: number
	) {
		const used = (scene.map.mapCollisions ?? []).map((c) => c.inGameId);
		this.record = { inGameId: generateId('collision', used), x, y, width, height };
	}

	execute(): void {
		const copy = deepCopy(this.record);
		this.scene.map.mapCollisions = [...(this.scene.map.mapCollisions ?? []), copy];
		if (this.scene.sys) new CollisionRectangle(this.scene, copy);
		commitSceneMap(this.scene);
	}

	undo(): void {
		this.scene.map.mapCollisions = (this.scene.map.mapCollisions ?? []).filter(
			(c) => c.inGameId !== this.record.inGameId
		);
		rectangleOf(this.scene, this.record.inGameId)?.destroy();
		commitSceneMap(this.scene);
	}
}

export class UpdateCollisionCommand implements MapEditorCommand {
	prevCollision: MapCollision | null = null;
	readonly bounds: CollisionBounds;

	constructor(
		readonly scene: MapSceneLike,
		readonly inGameId: string,
		bounds: CollisionBounds
	) {
		this.bounds = { x: bounds.x, y: bounds.y, width: bounds.width, height: bounds.height };
	}

	private record(): MapCollision | undefined {
		return this.scene.map.mapCollisions?.find((c) => c.inGameId === this.inGameId);
	}

	private write(bounds: CollisionBounds): void {
		const record = this.record();
		if (!record) return;
		Object.assign(record, { x: bounds.x, y: bounds.y, width: bounds.width, height: bounds.height });
		rectangleOf(this.scene, this.inGameId)?.setBounds(bounds);
		commitSceneMap(this.scene);
	}

	execute(): void {
		const record = this.record();
		if (!record) return;
		this.prevCollision = deepCopy(record);
		this.write(this.bounds);
	}

	undo(): void {
		if (this.record() && this.prevCollision) this.write(this.prevCollision);
	}
}

export class RemoveCollisionCommand implements MapEditorCommand {
	readonly record: MapCollision | null;

	constructor(
		readonly scene: MapSceneLike,
		readonly inGameId: string
	) {
		const found = scene.map.mapCollisions?.find((c) => c.inGameId === inGameId);
		this.record = found ? deepCopy(found) : null;
	}

	execute(): void {
		if (!this.record) return;
		this.scene.map.mapCollisions = (this.scene.map.mapCollisions ?? []).filter(
			(c) => c.inGameId !== this.inGameId
		);
		rectangleOf(this.scene, this.inGameId)?.destroy();
		commitSceneMap(this.scene);
	}

	undo(): void {
		if (!this.record) return;
		const copy = deepCopy(this.record);
		this.scene.map.mapCollisions = [...(this.scene.map.mapCollisions ?? []), copy];
		if (this.scene.sys) new CollisionRectangle(this.scene, copy);
		commitSceneMap(this.scene);
	}
}
