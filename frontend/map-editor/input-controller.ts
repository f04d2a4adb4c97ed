/**
 * Routes the map scene's pointer, wheel, pinch and keys: to the active tool, to the pan tool (middle
 * button), to a stand-in erase tool while the right button is held, or to the event editor's
 * pickers.
 */
import Phaser from 'phaser';
import { Pan, Pinch } from 'phaser3-rex-plugins/plugins/gestures.js';
import { get } from 'svelte/store';
import { PositionMarker } from '$runtime/markers';
import { CameraController } from './camera';
import type { CommandManager } from './command-manager.svelte';
import { getPositionCallback, mapPointerCallbacks, type MapPointerCallbacks } from './editor-stores';
import { findGameCanvas } from './grid-overlay';
import { mapEditorState } from './map-editor-state.svelte';
import type { MapSceneLike } from './scene-types';
import { snapGridPoint, snapPlacementPosition } from './snapping';
import type { ToolManager } from './tool-manager';
import { defaultMapTool, type MapEditorTool, type PanGesture } from './tool-table';

const leftButton = 0;
const middleButton = 1;
const rightButton = 2;

/** The tool a right press swaps in for the time of the press. */
export const rightButtonSwaps: Readonly<Record<string, string>> = {
	tileDraw: 'tileErase',
	placeMapObject: 'eraseMapObject',
	drawCollision: 'eraseCollision'
};

interface WebkitGestureEvent extends Event {
	scale?: number;
}

export class InputController {
	readonly cameraController: CameraController;
	readonly panTool: MapEditorTool;
	leftClickTool: string | null = null;
	webkitGestureScale = 1;
	private pan: InstanceType<typeof Pan> | null = null;
	private pinch: InstanceType<typeof Pinch> | null = null;
	private unhook: (() => void)[] = [];

	constructor(
		readonly scene: MapSceneLike,
		readonly tools: ToolManager,
		readonly commandManager: CommandManager
	) {
		this.panTool = tools.tools[defaultMapTool] ?? {};
		this.cameraController = new CameraController(scene);
		this.hook();
	}

	/** The pickers' callbacks while an area is being picked, else null. */
	private pickCallbacks(): MapPointerCallbacks | null {
		return mapEditorState.mapTool === 'pickArea' ? get(mapPointerCallbacks) : null;
	}

	private get active(): MapEditorTool | null {
		return this.tools.activeTool;
	}

	private hook(): void {
		const scene = this.scene;
		const input = scene.input;
		input.mouse?.disableContextMenu();
		const on = (event: string, handler: (...args: never[]) => void) => {
			input.on(event, handler, this);
			this.unhook.push(() => input.off(event, handler, this));
		};
		on(Phaser.Input.Events.POINTER_DOWN, this.onPointerDown);
		on(Phaser.Input.Events.POINTER_MOVE, this.onPointerMove);
		on(Phaser.Input.Events.POINTER_UP, this.onPointerUp);
		on(Phaser.Input.Events.GAME_OUT, this.onGameOut);
		on(Phaser.Input.Events.POINTER_WHEEL, this.cameraController.handleWheel);

		try {
			const pinch = new Pinch(scene);
			pinch.on('pinch', (gesture: { scaleFactor: number }) =>
				this.cameraController.handlePinchScale(gesture.scaleFactor)
			);
			const pan = new Pan(scene);
			pan.on('pan', (gesture: PanGesture, _object: unknown, pointer?: Phaser.Input.Pointer) =>
				this.onPanGesture({ dx: gesture.dx, dy: gesture.dy, pointer })
			);
			this.pinch = pinch;
			this.pan = pan;
		} catch (error) {
			console.error('[map-editor] Could not start the pan and pinch gestures', error);
		}

		const canvas = findGameCanvas() ?? scene.game.canvas;
		if (canvas) {
			const options = { passive: false } as const;
			const start = (event: Event) => {
				event.preventDefault();
				const scale = (event as WebkitGestureEvent).scale;
				this.webkitGestureScale = typeof scale === 'number' && scale ? scale : 1;
			};
			const change = (event: Event) => {
				event.preventDefault();
				const scale = (event as WebkitGestureEvent).scale;
				if (typeof scale !== 'number' || !Number.isFinite(scale) || scale <= 0) return;
				this.cameraController.handlePinchScale(scale / this.webkitGestureScale);
				this.webkitGestureScale = scale;
			};
			const end = (event: Event) => {
				event.preventDefault();
				this.webkitGestureScale = 1;
			};
			canvas.addEventListener('gesturestart', start, options);
			canvas.addEventListener('gesturechange', change, options);
			canvas.addEventListener('gestureend', end, options);
			this.unhook.push(() => {
				canvas.removeEventListener('gesturestart', start);
				canvas.removeEventListener('gesturechange', change);
				canvas.removeEventListener('gestureend', end);
			});
		}

		const keyboard = input.keyboard;
		if (keyboard) {
			keyboard.on('keydown-ESC', this.onEscape, this);
			this.unhook.push(() => keyboard.off('keydown-ESC', this.onEscape, this));
		}

		scene.events.once(Phaser.Scenes.Events.SHUTDOWN, this.destroy, this);
		scene.events.once(Phaser.Scenes.Events.DESTROY, this.destroy, this);
	}

	/** Removes every listener and ends the recognisers. */
	destroy(): void {
		for (const undo of this.unhook.splice(0)) undo();
		this.scene.events.off(Phaser.Scenes.Events.SHUTDOWN, this.destroy, this);
		this.scene.events.off(Phaser.Scenes.Events.DESTROY, this.destroy, this);
		this.pan?.destroy();
		this.pinch?.destroy();
		this.pan = null;
		this.pinch = null;
	}

	onPointerDown(pointer: Phaser.Input.Pointer): void {
		const picking = this.pickCallbacks();
		if (picking) {
			if (pointer.button !== leftButton) return;
			if (picking.onPointerDown?.(snapGridPoint(pointer, this.scene)) === true) return;
		}
		if (pointer.button === middleButton) {
			this.panTool.onPointerDown?.(pointer);
		} else if (pointer.button === rightButton) {
			this.leftClickTool = mapEditorState.mapTool;
			const swap = rightButtonSwaps[this.leftClickTool];
			if (swap) this.tools.setActiveTool(swap);
			this.active?.onPointerDown?.(pointer);
		} else {
			(document.activeElement as HTMLElement | null)?.blur?.();
			this.active?.onPointerDown?.(pointer);
		}
	}

	onPointerMove(pointer: Phaser.Input.Pointer): void {
		const picking = this.pickCallbacks();
		if (picking && picking.onPointerMove?.(snapGridPoint(pointer, this.scene)) === true) return;
		this.active?.onPointerMove?.(pointer);
		const preview = this.scene.indicatorPreview;
		if (preview) {
			const point =
				preview instanceof PositionMarker
					? snapGridPoint(pointer, this.scene)
					: snapPlacementPosition(pointer, this.scene);
			preview.setPosition(point.x, point.y);
		}
	}

	onPointerUp(pointer: Phaser.Input.Pointer): void {
		const picking = this.pickCallbacks();
		if (picking && pointer.button === leftButton) {
			if (picking.onPointerUp?.(snapGridPoint(pointer, this.scene)) === true) return;
		}
		if (pointer.button === middleButton) {
			this.panTool.onPointerUp?.(pointer);
		} else if (pointer.button === rightButton) {
			this.active?.onPointerUp?.(pointer);
			const restore = this.leftClickTool ?? mapEditorState.mapTool;
			this.leftClickTool = null;
			this.tools.setActiveTool(restore);
		} else {
			this.active?.onPointerUp?.(pointer);
			if (!pointer.middleButtonDown()) get(getPositionCallback)?.(snapGridPoint(pointer, this.scene));
		}
	}

	onGameOut(): void {
		this.active?.onGameOut?.(this.scene.input.activePointer);
	}

	onPanGesture(pan: PanGesture): void {
		const pointer = pan.pointer ?? this.scene.input.activePointer;
		if (pointer.rightButtonDown()) return;
		if (pointer.middleButtonDown()) this.panTool.onPan?.(pan);
		else this.active?.onPan?.(pan);
	}

	onEscape(): void {
		this.tools.setActiveTool(defaultMapTool);
	}
}
