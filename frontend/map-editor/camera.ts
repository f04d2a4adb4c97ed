/**
 * Panning and zooming the map scene's camera in the editor, and the grid refresh that follows a
 * zoom.
 */
import Phaser from 'phaser';
import { get } from 'svelte/store';
import { requestGameFrames } from '$runtime/resting-loop';
import { minEditorCameraZoom } from '$runtime/scene-seams';
import { mapZoom, showSnapGrid } from './editor-stores';
import { findGameCanvas, redrawGridOverlay, setGridOverlayVisible } from './grid-overlay';
import type { MapSceneLike } from './scene-types';

/** Below this many CSS pixels per tile the grid is hidden. */
export const minTileScreenSizeForGrid = 4;

/** Moves the view by screen pixels: the content follows the pointer. */
export function panCameraBy(scene: MapSceneLike, dx: number, dy: number): void {
	const camera = scene.cameras.main;
	camera.scrollX -= dx / camera.zoom;
	camera.scrollY -= dy / camera.zoom;
	redrawGridOverlay(scene);
	requestGameFrames();
}

/** Size of one map tile in CSS pixels on the game canvas; 0 when something is missing. */
export function getTileScreenSize(scene: MapSceneLike): number {
	const canvas = findGameCanvas();
	const camera = scene.cameras?.main;
	const zoom = camera?.zoomX || camera?.zoom;
	if (!canvas || !canvas.clientWidth || !camera?.width || !zoom) return 0;
	return ((scene.map?.tileSize ?? 0) * canvas.clientWidth) / (camera.width / zoom);
}

/** Shows or hides the grid by the tile size on screen and "Show grid", and redraws it. */
export function refreshGridForZoom(scene: MapSceneLike): void {
	if (getTileScreenSize(scene) < minTileScreenSizeForGrid) {
		setGridOverlayVisible(false);
		return;
	}
	setGridOverlayVisible(get(showSnapGrid));
	redrawGridOverlay(scene);
}

const refreshPending = new WeakSet<MapSceneLike>();

/** Gives the camera a zoom (at least 0.25); the grid follows after the next rendered frame. */
export function setEditorZoom(scene: MapSceneLike, zoom: number): void {
	if (!Number.isFinite(zoom)) return;
	const camera = scene.cameras.main;
	camera.setZoom(Math.max(minEditorCameraZoom, zoom));
	// The grid follows the camera's next drawing, which a resting loop must make.
	requestGameFrames();
	if (refreshPending.has(scene)) return;
	refreshPending.add(scene);
	camera.once(Phaser.Cameras.Scene2D.Events.POST_RENDER, () => {
		refreshPending.delete(scene);
		refreshGridForZoom(scene);
	});
}

/** Records the zoom the camera took as the editor zoom. */
function rememberZoom(scene: MapSceneLike): void {
	const zoom = scene.cameras.main.zoom / (scene.CAMERA_ZOOM || 1);
	if (Number.isFinite(zoom) && zoom > 0) mapZoom.set(zoom);
}

export function zoomCameraByWheel(scene: MapSceneLike, deltaY: number): void {
	setEditorZoom(scene, scene.cameras.main.zoom - deltaY / 200);
	rememberZoom(scene);
}

/** Sets the editor zoom (a factor of the scene's own zoom) and stores the zoom the camera took. */
export function setMapZoom(scene: MapSceneLike, zoom: number): void {
	setEditorZoom(scene, scene.CAMERA_ZOOM * zoom);
	rememberZoom(scene);
}

export function isMacUserAgent(): boolean {
	return typeof navigator !== 'undefined' && /mac/i.test(navigator.userAgent);
}

/** The wheel and the pinch, in the editor mode only. */
export class CameraController {
	ctrlKey: Phaser.Input.Keyboard.Key | null;
	shiftKey: Phaser.Input.Keyboard.Key | null;

	constructor(readonly scene: MapSceneLike) {
		const keyboard = scene.input.keyboard;
		this.ctrlKey = keyboard?.addKey(Phaser.Input.Keyboard.KeyCodes.CTRL, false) ?? null;
		this.shiftKey = keyboard?.addKey(Phaser.Input.Keyboard.KeyCodes.SHIFT, false) ?? null;
	}

	private get editing(): boolean {
		return this.scene.appMode === 'editor';
	}

	handleWheel = (pointer: Phaser.Input.Pointer, _objects: unknown, deltaX: number, deltaY: number): void => {
		if (!this.editing) return;
		const event = pointer?.event as WheelEvent | undefined;
		if (this.ctrlKey?.isDown || event?.ctrlKey || event?.metaKey) {
			zoomCameraByWheel(this.scene, deltaY);
		} else if (this.shiftKey?.isDown || event?.shiftKey) {
			if (isMacUserAgent()) panCameraBy(this.scene, -deltaX, -deltaY);
			else panCameraBy(this.scene, -deltaY, -deltaX);
		} else {
			panCameraBy(this.scene, -deltaX, -deltaY);
		}
	};

	handlePinchScale(factor: number): void {
		if (!this.editing || !Number.isFinite(factor) || factor <= 0) return;
		setEditorZoom(this.scene, this.scene.cameras.main.zoom * factor);
		rememberZoom(this.scene);
	}
}
