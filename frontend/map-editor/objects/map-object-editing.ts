/**
 * The reactions of placed map objects while object editing is on: drag with
 * "moveMapObject" (one undo step at the drop), remove with a left release under "eraseMapObject",
 * and the hover outline. A drag cut short puts the sprite back where its placement is.
 */
import Phaser from 'phaser';
import type { MapObjectSprite } from '$runtime/actors/map-object-sprite';
import { highlightColor } from '$runtime/markers';
import type { CommandManager } from '../command-manager.svelte';
import { mapEditorState } from '../map-editor-state.svelte';
import type { MapSceneLike } from '../scene-types';
import { snapPlacementPosition } from '../snapping';
import { acquireHoverCursor, releaseHoverCursor } from './hover-cursor';
import { MoveMapObjectCommand, RemoveMapObjectCommand } from './object-commands';
import { objectEditingOn } from './place-map-object-tool';

type Pointer = Phaser.Input.Pointer;

function commandManagerOf(scene: MapSceneLike): CommandManager | null {
	return (scene.toolsController as { commandManager?: CommandManager } | null)?.commandManager ?? null;
}

/** Hooks drag, hover and erase to a placed map object (outside the play modes); the result unhooks them. */
export function attachMapObjectEditing(sprite: MapObjectSprite): () => void {
	const scene = sprite.scene as unknown as MapSceneLike;
	if (!scene.toolsController || !scene.input) return () => {};
	let offset = { x: 0, y: 0 };
	let dragging = false;
	let lastOutline = -Infinity;
	sprite.setInteractive({ draggable: true });

	const giveBack = () => {
		if (!sprite.hoverCursorActive) return;
		sprite.hoverCursorActive = false;
		if (releaseHoverCursor(scene)) scene.input.setDefaultCursor('default');
	};
	const placementPosition = () =>
		scene.map.mapObjects?.find((p) => p.id === sprite.inGameMapObjectId)?.position;
	const cancelDrag = () => {
		if (!dragging) return;
		dragging = false;
		const position = placementPosition();
		if (position) sprite.setPosition(position.x, position.y);
	};

	const onDragStart = (pointer: Pointer) => {
		if (!objectEditingOn() || mapEditorState.mapTool !== 'moveMapObject') return;
		const p = snapPlacementPosition(pointer, scene);
		offset = { x: p.x - sprite.x, y: p.y - sprite.y };
		dragging = true;
	};
	const onDrag = (pointer: Pointer) => {
		if (!dragging) return;
		if (!objectEditingOn() || mapEditorState.mapTool !== 'moveMapObject') return cancelDrag();
		const p = snapPlacementPosition(pointer, scene);
		sprite.setPosition(p.x - offset.x, p.y - offset.y);
	};
	const onDragEnd = () => {
		if (!dragging) return;
		dragging = false;
		if (!objectEditingOn() || mapEditorState.mapTool !== 'moveMapObject') {
			const position = placementPosition();
			if (position) sprite.setPosition(position.x, position.y);
			return;
		}
		commandManagerOf(scene)?.commitAndExecute(
			new MoveMapObjectCommand(scene, { x: sprite.x, y: sprite.y }, sprite.inGameMapObjectId)
		);
	};
	const onMove = () => {
		if (!objectEditingOn()) return;
		const tool = mapEditorState.mapTool;
		if (tool === 'eraseMapObject') {
			if (!sprite.hoverCursorActive) {
				acquireHoverCursor(scene);
				sprite.hoverCursorActive = true;
			}
			scene.input.setDefaultCursor('default');
		} else giveBack();
		const now = scene.time?.now ?? Date.now();
		if (now - lastOutline < 500) return;
		lastOutline = now;
		if (tool !== 'moveMapObject' && tool !== 'eraseMapObject') return;
		if (!sprite.outline)
			sprite.outline = scene.add
				.rectangle(sprite.x, sprite.y, sprite.displayWidth + 1, sprite.displayHeight + 1)
				.setStrokeStyle(1, highlightColor)
				.setDepth(sprite.depth + 0.5);
		sprite.outline.setPosition(sprite.x, sprite.y).setVisible(true);
	};
	const onOut = () => {
		sprite.outline?.setVisible(false);
		giveBack();
	};
	const onUp = (pointer: Pointer) => {
		if (!objectEditingOn() || pointer.button !== 0 || mapEditorState.mapTool !== 'eraseMapObject') return;
		commandManagerOf(scene)?.commitAndExecute(new RemoveMapObjectCommand(scene, sprite.inGameMapObjectId));
	};
	// A drag cut short by a tool or tab change goes back to the placement.
	const everyFrame = () => {
		if (dragging && (!objectEditingOn() || mapEditorState.mapTool !== 'moveMapObject')) cancelDrag();
	};

	sprite.on(Phaser.Input.Events.GAMEOBJECT_DRAG_START, onDragStart);
	sprite.on(Phaser.Input.Events.GAMEOBJECT_DRAG, onDrag);
	sprite.on(Phaser.Input.Events.GAMEOBJECT_DRAG_END, onDragEnd);
	sprite.on(Phaser.Input.Events.GAMEOBJECT_POINTER_MOVE, onMove);
	sprite.on(Phaser.Input.Events.GAMEOBJECT_POINTER_OUT, onOut);
	sprite.on(Phaser.Input.Events.GAMEOBJECT_POINTER_UP, onUp);
	scene.events.on(Phaser.Scenes.Events.UPDATE, everyFrame);
	return () => {
		giveBack();
		scene.events?.off(Phaser.Scenes.Events.UPDATE, everyFrame);
	};
}
