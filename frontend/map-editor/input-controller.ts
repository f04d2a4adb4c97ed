/**
 * Routes the map scene's pointer, wheel, pinch and keys: to the active tool, to the pan tool (middle
 * button), to a stand-in erase tool while the right button is held, or to the event editor's
 * pickers. A press ends wherever it is released (over the panels, outside the window) and when the
 * scene stops; Escape belongs to the map only while the map has the focus or the pointer.
 */
import Phaser from 'phaser';
import { Pan, Pinch } from 'phaser3-rex-plugins/plugins/gestures.js';
import { get } from 'svelte/store';
import { PositionMarker } from '$runtime/markers';
import { CameraController } from './camera';
import type { CommandManager } from './command-manager.svelte';
import { isTextEntry } from '$shell/text-entry';
import {
	getPositionCallback,
	mapPointerCallbacks,
	type MapPoint,
	type MapPointerCallbacks
} from './editor-stores';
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
	/** The last point given to a picker whose press it consumed, until the press ends. */
	private pickPress: MapPoint | null = null;
	/** The pointer is over the game canvas (its own DOM events, not the framework's guess at start). */
	private pointerOverMap = false;
	/** The last press in the page landed on the game canvas. */
	private pressedOnMap = false;
	private canvas: HTMLCanvasElement | null = null;
	private destroyed = false;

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
		on(Phaser.Input.Events.POINTER_UP_OUTSIDE, this.onPointerUpOutside);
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
			const enter = () => (this.pointerOverMap = true);
			const leave = () => (this.pointerOverMap = false);
			canvas.addEventListener('pointerenter', enter);
			canvas.addEventListener('pointerleave', leave);
			this.unhook.push(() => {
				canvas.removeEventListener('gesturestart', start);
				canvas.removeEventListener('gesturechange', change);
				canvas.removeEventListener('gestureend', end);
				canvas.removeEventListener('pointerenter', enter);
				canvas.removeEventListener('pointerleave', leave);
			});
			this.canvas = canvas;
		}
		if (typeof document !== 'undefined') {
			const press = (event: Event) => (this.pressedOnMap = !!this.canvas && event.target === this.canvas);
			document.addEventListener('pointerdown', press, true);
			this.unhook.push(() => document.removeEventListener('pointerdown', press, true));
		}

		const keyboard = input.keyboard;
		if (keyboard) {
			keyboard.on('keydown-ESC', this.onEscape, this);
			this.unhook.push(() => keyboard.off('keydown-ESC', this.onEscape, this));
		}

		scene.events.on(Phaser.Scenes.Events.SLEEP, this.endPress, this);
		scene.events.once(Phaser.Scenes.Events.SHUTDOWN, this.destroy, this);
		scene.events.once(Phaser.Scenes.Events.DESTROY, this.destroy, this);
	}

	/**
	 * Ends whatever a press holds open, as a release where the pointer last was: the active tool's
	 * stroke or drag, a picker's drag, the right button's stand-in tool. The scene calls it when it
	 * goes to sleep or shuts down, since no release would reach it then.
	 */
	endPress(): void {
		this.releasePick();
		try {
			this.active?.onGameOut?.(this.lastPointer());
		} catch (error) {
			console.error('[map-editor] Could not end the tool', error);
		}
		this.restoreLeftClickTool();
	}

	/** Ends the press (`endPress`), removes every listener and ends the recognisers. */
	destroy(): void {
		if (this.destroyed) return;
		this.destroyed = true;
		this.endPress();
		for (const undo of this.unhook.splice(0)) undo();
		this.scene.events.off(Phaser.Scenes.Events.SLEEP, this.endPress, this);
		this.scene.events.off(Phaser.Scenes.Events.SHUTDOWN, this.destroy, this);
		this.scene.events.off(Phaser.Scenes.Events.DESTROY, this.destroy, this);
		this.pan?.destroy();
		this.pinch?.destroy();
		this.pan = null;
		this.pinch = null;
	}

	/** The scene's last pointer; none once the scene's input has shut down. */
	private lastPointer(): Phaser.Input.Pointer {
		try {
			return this.scene.input?.activePointer;
		} catch {
			return undefined as unknown as Phaser.Input.Pointer;
		}
	}

	/** Ends a picker's press at the last point it was given (its release was never seen). */
	private releasePick(): void {
		const point = this.pickPress;
		if (!point) return;
		this.pickPress = null;
		this.pickCallbacks()?.onPointerUp?.(point);
	}

	private restoreLeftClickTool(): void {
		const restore = this.leftClickTool;
		if (restore === null) return;
		this.leftClickTool = null;
		this.tools.setActiveTool(restore);
	}

	onPointerDown(pointer: Phaser.Input.Pointer): void {
		const picking = this.pickCallbacks();
		if (picking) {
			if (pointer.button !== leftButton) return;
			this.releasePick();
			const point = snapGridPoint(pointer, this.scene);
			if (picking.onPointerDown?.(point) === true) {
				this.pickPress = point;
				return;
			}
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
		// A picker's press whose release went unseen ends where it was before the pointer moves it.
		if (this.pickPress && !pointer.leftButtonDown()) this.releasePick();
		const picking = this.pickCallbacks();
		if (picking) {
			const point = snapGridPoint(pointer, this.scene);
			if (picking.onPointerMove?.(point) === true) {
				if (this.pickPress) this.pickPress = point;
				return;
			}
		}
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
			this.pickPress = null;
			if (picking.onPointerUp?.(snapGridPoint(pointer, this.scene)) === true) return;
		}
		if (pointer.button === middleButton) {
			this.panTool.onPointerUp?.(pointer);
		} else if (pointer.button === rightButton) {
			this.active?.onPointerUp?.(pointer);
			if (this.leftClickTool === null) this.leftClickTool = mapEditorState.mapTool;
			this.restoreLeftClickTool();
		} else {
			this.active?.onPointerUp?.(pointer);
			if (!pointer.middleButtonDown()) get(getPositionCallback)?.(snapGridPoint(pointer, this.scene));
		}
	}

	/**
	 * A release off the canvas (over a panel, outside the window). A press that began on the map
	 * ends where the pointer last was on it: a picker's drag there, the tools' strokes ended when
	 * the pointer left; the pan cursor and the right button's stand-in tool are put back.
	 */
	onPointerUpOutside(pointer: Phaser.Input.Pointer): void {
		if (pointer.button === leftButton) this.releasePick();
		else if (pointer.button === middleButton) this.panTool.onPointerUp?.(pointer);
		else if (pointer.button === rightButton) this.restoreLeftClickTool();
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

	/**
	 * Whether a key belongs to the map: never one typed into a field or a select; otherwise while
	 * the pointer is over the map, or the map was pressed last and nothing else took the focus.
	 */
	private mapHasKeys(event: KeyboardEvent | undefined): boolean {
		if (typeof document === 'undefined') return true;
		const focused = document.activeElement;
		if (isTextEntry(event?.target ?? null, { selects: true }) || isTextEntry(focused, { selects: true }))
			return false;
		if (this.pointerOverMap) return true;
		const game = this.canvas?.parentElement ?? null;
		const mapFocused = !focused || focused === document.body || (!!game && game.contains(focused));
		return this.pressedOnMap && mapFocused;
	}

	/** Escape on the map picks the pan tool; a mounted area input keeps its own tool. */
	onEscape(event?: KeyboardEvent): void {
		if (!this.mapHasKeys(event)) return;
		if (mapEditorState.mapTool === 'pickArea' && get(mapPointerCallbacks)) return;
		this.tools.setActiveTool(defaultMapTool);
	}
}
