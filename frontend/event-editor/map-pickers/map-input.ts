/**
 * How the pickers borrow the map's input. Area inputs hold the "pickArea" tool and the pointer
 * callbacks for as long as they are mounted; several may be mounted at once (an NPC area holds a
 * circle input), so borrowers are kept in order: the first remembers the tool and the cursor, the
 * last to leave gives them back, and the callbacks always belong to those still mounted. The
 * editor is thus never left in "pickArea" without callbacks, where the map ignores clicks.
 */
import { get } from 'svelte/store';
import { activeMap } from '$model';
import { requestGameFrames } from '$runtime/resting-loop';
import { mapPointerCallbacks, type MapPointerCallbacks } from '$map-editor/editor-stores';
import { mapEditorState } from '$map-editor/map-editor-state.svelte';
import { findGameCanvas, redrawGridOverlay } from '$map-editor/grid-overlay';
import { mapScenesCreated } from '$runtime/game-stores';
import type { MapScene } from '$runtime/map-scene';
import type { Point } from './area-geometry';

export const pickAreaTool = 'pickArea';

interface Borrower {
	callbacks: MapPointerCallbacks;
}

const borrowers: Borrower[] = [];
let rememberedTool: string | null = null;
let rememberedCursor = '';
/** The borrower whose press was consumed: it gets the moves and the release until then. */
let captured: Borrower | null = null;

/** Sets the tool through the scene's tool manager when the scene has one, else in the editor state. */
function setMapTool(toolId: string): void {
	const scene = activeMap.scene as MapScene | null;
	const controller = scene?.toolsController as { setActiveTool?(id: string): void } | null | undefined;
	if (controller?.setActiveTool) controller.setActiveTool(toolId);
	if (mapEditorState.mapTool !== toolId) mapEditorState.mapTool = toolId;
}

const composite: MapPointerCallbacks = {
	onPointerDown(point) {
		for (const borrower of [...borrowers].reverse()) {
			if (borrower.callbacks.onPointerDown?.(point) === true) {
				captured = borrower;
				return true;
			}
		}
		return false;
	},
	onPointerMove(point) {
		const target = captured ?? borrowers.at(-1);
		return target?.callbacks.onPointerMove?.(point) === true;
	},
	onPointerUp(point) {
		const target = captured ?? borrowers.at(-1);
		captured = null;
		return target?.callbacks.onPointerUp?.(point) === true;
	}
};

export function setCanvasCursor(cursor: string): void {
	const canvas = findGameCanvas();
	if (canvas) canvas.style.cursor = cursor;
}

/**
 * Borrows the map's pointer for an area input: the tool becomes "pickArea" and the callbacks are
 * offered presses (newest borrower first). The result gives the input back.
 */
export function borrowMapPointer(callbacks: MapPointerCallbacks): () => void {
	const borrower: Borrower = { callbacks };
	if (borrowers.length === 0) {
		rememberedTool = mapEditorState.mapTool;
		rememberedCursor = findGameCanvas()?.style.cursor ?? '';
	}
	borrowers.push(borrower);
	mapPointerCallbacks.set(composite);
	if (mapEditorState.mapTool !== pickAreaTool) setMapTool(pickAreaTool);
	let returned = false;
	return () => {
		if (returned) return;
		returned = true;
		const index = borrowers.indexOf(borrower);
		if (index >= 0) borrowers.splice(index, 1);
		if (captured === borrower) captured = null;
		if (borrowers.length > 0) return;
		if (get(mapPointerCallbacks) === composite) mapPointerCallbacks.set(null);
		const tool = rememberedTool;
		rememberedTool = null;
		if (mapEditorState.mapTool === pickAreaTool && tool && tool !== pickAreaTool) setMapTool(tool);
		setCanvasCursor(rememberedCursor);
	};
}

/**
 * Takes the "pickArea" tool and the callbacks back while an area input is mounted, should anything
 * have switched them away (the input keeps its tool for as long as it is shown).
 */
export function reclaimMapPointer(): void {
	if (borrowers.length === 0) return;
	if (get(mapPointerCallbacks) !== composite) mapPointerCallbacks.set(composite);
	if (mapEditorState.mapTool !== pickAreaTool) setMapTool(pickAreaTool);
}

/** How many area inputs hold the map's pointer (tests). */
export function mapPointerBorrowerCount(): number {
	return borrowers.length;
}

/** The created scene of the active map, or null. */
export function activeMapScene(): MapScene | null {
	return (activeMap.scene as MapScene | null) ?? null;
}

/**
 * Calls `use` with the active map's created scene now, and again whenever the active map changes
 * or a map scene is created (the game starts, restarts or creates the map shown), so that what a
 * picker draws comes back; `use` does nothing when what it drew is still there. The result stops.
 */
export function withActiveScene(use: (scene: MapScene) => void): () => void {
	const check = () => {
		const scene = activeMapScene();
		if (!scene) return;
		try {
			use(scene);
		} catch (error) {
			console.warn('[event-editor] Could not draw on the map', error);
		}
	};
	const stops = [activeMap.subscribe(check), mapScenesCreated.subscribe(check)];
	return () => stops.forEach((stop) => stop());
}

/** Centres the scene's camera on a point; the grid overlay is redrawn after the next frame. */
export function locateInMap(point: Point, scene: MapScene | null = activeMapScene()): void {
	const camera = scene?.cameras?.main;
	if (!scene || !camera) return;
	camera.centerOn(point.x, point.y);
	camera.once('postrender', () => redrawGridOverlay(scene));
	requestGameFrames();
}
