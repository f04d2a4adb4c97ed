/**
 * "placeMapObject": a half-transparent preview of the selected definition follows the pointer; a
 * left release places one, at most one per snapped point.
 */
import type Phaser from 'phaser';
import { MapObjectPreview } from '$runtime/actors/map-object-sprite';
import { getAppMode, currentPath } from '$runtime/app-mode';
import type { CommandManager } from '../command-manager.svelte';
import { mapEditorState } from '../map-editor-state.svelte';
import type { MapSceneLike } from '../scene-types';
import { isNewPointerTile, snapPlacementPosition } from '../snapping';
import type { MapEditorTool } from '../tool-table';
import { PlaceMapObjectCommand } from './object-commands';

type Pointer = Phaser.Input.Pointer;

/** Object editing is on in the editor mode on the map tab. */
export function objectEditingOn(): boolean {
	return getAppMode(currentPath()) === 'editor' && mapEditorState.mapEditorTab === 'map';
}

export class PlaceMapObjectTool implements MapEditorTool {
	mapObjectPreview: (MapObjectPreview & { mapObjectId?: string }) | null = null;

	constructor(
		readonly scene: MapSceneLike,
		readonly commandManager: CommandManager
	) {}

	deactivate(): void {
		this.mapObjectPreview?.destroy();
		this.mapObjectPreview = null;
	}

	private updatePreview(id: string): void {
		if (!id || this.mapObjectPreview?.mapObjectId === id) return;
		this.mapObjectPreview?.destroy();
		this.mapObjectPreview = new MapObjectPreview(this.scene as never, id);
		this.mapObjectPreview.mapObjectId = id;
	}

	onPointerMove(pointer: Pointer): void {
		const id = mapEditorState.selectedMapObject;
		this.updatePreview(id);
		if (!id || !this.mapObjectPreview) return;
		const p = snapPlacementPosition(pointer, this.scene);
		this.mapObjectPreview.setPosition(p.x, p.y).setVisible(true);
	}

	onGameOut(): void {
		this.mapObjectPreview?.setVisible(false);
	}

	onPointerUp(pointer: Pointer): void {
		if (pointer.button !== 0) return;
		const id = mapEditorState.selectedMapObject;
		if (!id) return;
		const p = snapPlacementPosition(pointer, this.scene);
		if (!isNewPointerTile(p)) return;
		this.commandManager.commitAndExecute(new PlaceMapObjectCommand(this.scene, p, id));
	}
}
