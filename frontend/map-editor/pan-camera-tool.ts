import { findGameCanvas } from './grid-overlay';
import { panCameraBy } from './camera';
import type { MapSceneLike } from './scene-types';
import type { MapEditorTool, PanGesture } from './tool-table';

function setCursor(cursor: string): void {
	const canvas = findGameCanvas();
	if (canvas) canvas.style.cursor = cursor;
}

/** Drag to pan; also serves a middle drag with any other tool. */
export class PanCameraTool implements MapEditorTool {
	isActive = false;
	prevCursor = 'default';

	constructor(readonly scene: MapSceneLike) {}

	activate(): void {
		this.isActive = true;
		setCursor('grab');
	}

	deactivate(): void {
		this.isActive = false;
		setCursor('default');
	}

	onPointerDown(): void {
		this.prevCursor = findGameCanvas()?.style.cursor || 'default';
		setCursor('grabbing');
	}

	onPan(pan: PanGesture): void {
		panCameraBy(this.scene, pan.dx, pan.dy);
	}

	onPointerUp(): void {
		setCursor(this.isActive ? 'grab' : this.prevCursor);
	}
}

/** While an area is picked the pointer goes to the picker's callbacks; the tool itself has no handlers. */
export class PickAreaTool implements MapEditorTool {}
