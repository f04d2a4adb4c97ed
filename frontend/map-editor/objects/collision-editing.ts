/**
 * The map editor's reactions of a collision rectangle: with "moveCollision" it can be dragged by
 * its inside or resized by its edges and corners; with "eraseCollision" a left release on it
 * removes it. A drag shows on the canvas at once and becomes one undo step at the release; a drag
 * cut short (another tool or tab, collisions hidden) puts the rectangle back where its record is.
 */
import Phaser from 'phaser';
import type { CollisionBounds, CollisionRectangle } from '$runtime/collisions/collision-rectangle';
import type { CommandManager } from '../command-manager.svelte';
import { areCollisionsVisible, mapEditorState } from '../map-editor-state.svelte';
import type { MapSceneLike } from '../scene-types';
import { snapGridPoint } from '../snapping';
import { handleAt, handleCursor, resizedBounds, type HandleType } from './collision-handles';
import { acquireHoverCursor, releaseHoverCursor } from './hover-cursor';
import { RemoveCollisionCommand, UpdateCollisionCommand } from './object-commands';

type Pointer = Phaser.Input.Pointer;

function commandManagerOf(scene: MapSceneLike): CommandManager | null {
	return (scene.toolsController as { commandManager?: CommandManager } | null)?.commandManager ?? null;
}

function interactionsAllowed(rectangle: CollisionRectangle, tool: string): boolean {
	return (
		rectangle.visible &&
		areCollisionsVisible() &&
		mapEditorState.mapTool === tool &&
		mapEditorState.mapEditorTab === 'map'
	);
}

/** The editing state of one rectangle. */
export class CollisionEditing {
	dragMode: 'move' | 'resize' | null = null;
	resizeStartData: { handleType: HandleType; startBounds: CollisionBounds } | null = null;
	moveOffset = { x: 0, y: 0 };
	pointerInside = false;
	interactionDirty = false;
	hoverCursorActive = false;
	outline: Phaser.GameObjects.Rectangle;
	private readonly scene: MapSceneLike;

	constructor(readonly rectangle: CollisionRectangle) {
		this.scene = rectangle.scene as unknown as MapSceneLike;
		this.outline = this.scene.add
			.rectangle(rectangle.x, rectangle.y, rectangle.width, rectangle.height)
			.setStrokeStyle(1, 0xff0000)
			.setOrigin(0, 0)
			.setDepth(1000001)
			.setVisible(false);
		rectangle.setInteractive();
		rectangle.on(Phaser.Input.Events.GAMEOBJECT_POINTER_DOWN, this.onPress, this);
		rectangle.on(Phaser.Input.Events.GAMEOBJECT_POINTER_UP, this.onRelease, this);
		rectangle.on(Phaser.Input.Events.GAMEOBJECT_POINTER_OVER, this.onOver, this);
		rectangle.on(Phaser.Input.Events.GAMEOBJECT_POINTER_OUT, this.onOut, this);
		rectangle.on('bounds-changed', this.placeOutline, this);
		this.scene.input.on(Phaser.Input.Events.POINTER_MOVE, this.onSceneMove, this);
		this.scene.input.on(Phaser.Input.Events.POINTER_UP, this.onSceneRelease, this);
		this.scene.input.on(Phaser.Input.Events.GAME_OUT, this.onSceneRelease, this);
		this.scene.events.on(Phaser.Scenes.Events.UPDATE, this.everyFrame, this);
	}

	get moveAllowed(): boolean {
		return interactionsAllowed(this.rectangle, 'moveCollision');
	}

	get eraseAllowed(): boolean {
		return interactionsAllowed(this.rectangle, 'eraseCollision');
	}

	private placeOutline(): void {
		const r = this.rectangle;
		this.outline.setPosition(r.x, r.y).setSize(r.width, r.height);
	}

	private refreshOutline(): void {
		this.outline.setVisible(
			(this.moveAllowed || this.eraseAllowed) && (this.pointerInside || this.dragMode !== null)
		);
	}

	private setCursor(cursor: string): void {
		if (!this.hoverCursorActive) {
			acquireHoverCursor(this.scene);
			this.hoverCursorActive = true;
		}
		this.scene.input.setDefaultCursor(cursor);
	}

	private giveCursorBack(): void {
		if (!this.hoverCursorActive) return;
		this.hoverCursorActive = false;
		if (releaseHoverCursor(this.scene)) this.scene.input.setDefaultCursor('default');
	}

	private refreshCursor(pointer?: Pointer): void {
		if (this.eraseAllowed) return this.setCursor('default');
		if (!this.moveAllowed) return this.giveCursorBack();
		if (this.dragMode === 'move') return this.setCursor('grabbing');
		if (this.dragMode === 'resize' && this.resizeStartData)
			return this.setCursor(handleCursor(this.resizeStartData.handleType));
		if (!pointer) return;
		const p = snapGridPoint(pointer, this.scene);
		const handle = handleAt(this.rectangle.bounds, p);
		if (handle) return this.setCursor(handleCursor(handle));
		if (this.contains(p)) return this.setCursor('move');
		this.giveCursorBack();
	}

	private contains(p: { x: number; y: number }): boolean {
		const b = this.rectangle.bounds;
		return p.x >= b.x && p.x <= b.x + b.width && p.y >= b.y && p.y <= b.y + b.height;
	}

	/** The bounds the record holds (where a cancelled drag goes back to). */
	private recordBounds(): CollisionBounds | null {
		const record = this.scene.map?.mapCollisions?.find((c) => c.inGameId === this.rectangle.inGameId);
		return record ? { x: record.x, y: record.y, width: record.width, height: record.height } : null;
	}

	/** Ends a drag without recording it; the rectangle goes back to its recorded bounds. */
	cancelDrag(): void {
		if (!this.dragMode) return;
		this.dragMode = null;
		this.resizeStartData = null;
		const recorded = this.recordBounds();
		if (this.interactionDirty && recorded) this.rectangle.setBounds(recorded);
		this.interactionDirty = false;
		this.refreshOutline();
	}

	private everyFrame(): void {
		const allowed = this.moveAllowed || this.eraseAllowed;
		if (!this.rectangle.visible) {
			this.cancelDrag();
			this.outline.setVisible(false);
			this.giveCursorBack();
			return;
		}
		if (this.hoverCursorActive && !allowed) {
			this.cancelDrag();
			this.giveCursorBack();
		} else if (this.dragMode && !this.moveAllowed) this.cancelDrag();
		this.refreshOutline();
	}

	private onPress(pointer: Pointer, _x: number, _y: number, event: Phaser.Types.Input.EventData): void {
		if (!this.moveAllowed || pointer.button !== 0) return;
		const p = snapGridPoint(pointer, this.scene);
		const handle = handleAt(this.rectangle.bounds, p);
		if (handle) {
			this.dragMode = 'resize';
			this.resizeStartData = { handleType: handle, startBounds: this.rectangle.bounds };
		} else if (this.contains(p)) {
			this.dragMode = 'move';
			this.moveOffset = { x: p.x - this.rectangle.x, y: p.y - this.rectangle.y };
		} else return;
		this.interactionDirty = false;
		this.refreshCursor(pointer);
		event?.stopPropagation();
		this.refreshOutline();
	}

	private onSceneMove(pointer: Pointer): void {
		if (!this.dragMode) {
			if (this.pointerInside) {
				this.refreshOutline();
				this.refreshCursor(pointer);
			}
			return;
		}
		if (!pointer.isDown) return;
		if (!this.moveAllowed) {
			this.cancelDrag();
			this.giveCursorBack();
			return;
		}
		const p = snapGridPoint(pointer, this.scene);
		const r = this.rectangle;
		if (this.dragMode === 'move')
			r.setBounds({
				x: p.x - this.moveOffset.x,
				y: p.y - this.moveOffset.y,
				width: r.width,
				height: r.height
			});
		else if (this.resizeStartData)
			r.setBounds(resizedBounds(this.resizeStartData.startBounds, this.resizeStartData.handleType, p));
		this.interactionDirty = true;
		this.refreshCursor(pointer);
	}

	/** A release anywhere (or the pointer leaving the canvas) ends a drag as one undo step. */
	private onSceneRelease(): void {
		if (!this.dragMode) return;
		const dirty = this.interactionDirty;
		const manager = commandManagerOf(this.scene);
		if (dirty && this.moveAllowed && manager) {
			this.dragMode = null;
			this.resizeStartData = null;
			this.interactionDirty = false;
			manager.commitAndExecute(
				new UpdateCollisionCommand(this.scene, this.rectangle.inGameId, this.rectangle.bounds)
			);
		} else this.cancelDrag();
		this.dragMode = null;
		this.refreshOutline();
	}

	private onRelease(pointer: Pointer): void {
		if (pointer.button !== 0 || !this.eraseAllowed) return;
		commandManagerOf(this.scene)?.commitAndExecute(
			new RemoveCollisionCommand(this.scene, this.rectangle.inGameId)
		);
	}

	private onOver(pointer: Pointer): void {
		this.pointerInside = true;
		this.refreshOutline();
		this.refreshCursor(pointer);
	}

	private onOut(): void {
		this.pointerInside = false;
		this.refreshOutline();
		if (!this.dragMode) this.giveCursorBack();
	}

	detach(): void {
		this.cancelDrag();
		this.giveCursorBack();
		this.scene.input?.off(Phaser.Input.Events.POINTER_MOVE, this.onSceneMove, this);
		this.scene.input?.off(Phaser.Input.Events.POINTER_UP, this.onSceneRelease, this);
		this.scene.input?.off(Phaser.Input.Events.GAME_OUT, this.onSceneRelease, this);
		this.scene.events?.off(Phaser.Scenes.Events.UPDATE, this.everyFrame, this);
		this.outline.destroy();
	}
}

/** Hooks the editing reactions to a rectangle (outside the play modes only); the result unhooks them. */
export function attachCollisionEditing(rectangle: CollisionRectangle): () => void {
	const scene = rectangle.scene as unknown as MapSceneLike;
	if (!scene.toolsController) return () => {};
	const editing = new CollisionEditing(rectangle);
	return () => editing.detach();
}
