import type Phaser from 'phaser';
import type { CommandManager } from '../command-manager.svelte';
import type { MapSceneLike } from '../scene-types';
import { snapGridPoint } from '../snapping';
import type { MapEditorTool } from '../tool-table';
import { draftBounds } from './collision-handles';
import { AddCollisionCommand } from './object-commands';

type Point = { x: number; y: number };

/** "drawCollision": drag out a rectangle between two grid points; a release adds it as one step. */
export class DrawCollisionTool implements MapEditorTool {
	startPoint: Point | null = null;
	draft: Phaser.GameObjects.Rectangle | null = null;

	constructor(
		readonly scene: MapSceneLike,
		readonly commandManager: CommandManager
	) {}

	activate(): void {
		this.scene.input?.setDefaultCursor('crosshair');
	}

	deactivate(): void {
		this.clearDraft();
		this.scene.input?.setDefaultCursor('default');
	}

	onPointerDown(pointer: Phaser.Input.Pointer): void {
		this.startPoint = snapGridPoint(pointer, this.scene);
		if (!this.draft && this.scene.add)
			this.draft = this.scene.add
				.rectangle(0, 0, 0, 0, 0xff0000, 0.25)
				.setStrokeStyle(1, 0xff0000, 0.8)
				.setOrigin(0, 0)
				.setDepth(999999);
		this.showDraft(this.startPoint);
	}

	onPointerMove(pointer: Phaser.Input.Pointer): void {
		if (pointer.isDown && this.startPoint) this.showDraft(snapGridPoint(pointer, this.scene));
	}

	onPointerUp(pointer: Phaser.Input.Pointer): void {
		const start = this.startPoint;
		if (!start) return;
		const bounds = draftBounds(start, snapGridPoint(pointer, this.scene));
		this.clearDraft();
		if (bounds.width === 0 || bounds.height === 0) return;
		this.commandManager.commitAndExecute(
			new AddCollisionCommand(this.scene, bounds.x, bounds.y, bounds.width, bounds.height)
		);
	}

	onGameOut(): void {
		this.clearDraft();
	}

	private showDraft(point: Point): void {
		if (!this.draft || !this.startPoint) return;
		const bounds = draftBounds(this.startPoint, point);
		this.draft.setPosition(bounds.x, bounds.y).setSize(bounds.width, bounds.height);
	}

	private clearDraft(): void {
		this.startPoint = null;
		this.draft?.destroy();
		this.draft = null;
	}
}
