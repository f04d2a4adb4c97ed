/**
 * The tile grid drawn on a 2D canvas laid over the game canvas (one per page, inside "game"),
 * sized to the game canvas in device pixels so its lines stay one pixel wide at any zoom.
 */

import type { MapSceneLike } from './scene-types';

/** The page element the game lives in, and the overlay's id (the runtime's names for them). */
const gameElementId = 'game';
const gridOverlayCanvasId = 'grid-overlay-canvas';

/** Lines are at least this many CSS pixels apart; closer ones are thinned to every n-th tile. */
export const minGridLineSpacing = 14;
export const gridLineColor = 'rgba(224,224,224,0.25)';

let overlay: HTMLCanvasElement | null = null;
let overlayContext: CanvasRenderingContext2D | null = null;

/** The overlay canvas, made inside "game" when it is not in the document; null without "game". */
export function ensureGridOverlayCanvas(): HTMLCanvasElement | null {
	if (overlay && overlay.isConnected) return overlay;
	const host = document.getElementById(gameElementId);
	if (!host) return null;
	const canvas = document.createElement('canvas');
	canvas.id = gridOverlayCanvasId;
	Object.assign(canvas.style, {
		position: 'absolute',
		top: '0',
		left: '0',
		pointerEvents: 'none',
		zIndex: '1',
		display: 'none'
	});
	host.appendChild(canvas);
	overlay = canvas;
	overlayContext = canvas.getContext('2d');
	return canvas;
}

/** The game's own canvas: the first canvas inside "game" that is not the overlay. */
export function findGameCanvas(): HTMLCanvasElement | null {
	const host = document.getElementById(gameElementId);
	if (!host) return null;
	return (
		Array.from(host.querySelectorAll('canvas')).find((canvas) => canvas.id !== gridOverlayCanvasId) ?? null
	);
}

export function setGridOverlayVisible(visible: boolean): void {
	const canvas = ensureGridOverlayCanvas();
	if (canvas) canvas.style.display = visible ? 'block' : 'none';
}

export function isGridOverlayVisible(): boolean {
	return !!overlay && overlay.isConnected && overlay.style.display !== 'none';
}

/** What the line layout needs of the camera. */
export interface GridCamera {
	width: number;
	height: number;
	zoom: number;
	zoomX?: number;
	zoomY?: number;
	scrollX: number;
	scrollY: number;
	originX: number;
	originY: number;
}

export interface GridLineLayout {
	/** Lines every this many tiles. */
	everyTiles: number;
	/** Device-pixel steps between lines. */
	stepX: number;
	stepY: number;
	/** Device-pixel position of the first line. */
	firstX: number;
	firstY: number;
}

const positiveModulo = (value: number, divisor: number) => ((value % divisor) + divisor) % divisor;

/**
 * Where the lines go on a bitmap of a canvas `width` x `height` CSS pixels at device ratio `ratio`;
 * null when the numbers allow no grid.
 */
export function gridLineLayout(
	camera: GridCamera,
	tileSize: number,
	width: number,
	height: number,
	ratio: number
): GridLineLayout | null {
	const zx = camera.zoomX ?? camera.zoom;
	const zy = camera.zoomY ?? camera.zoom;
	const sx = width / (camera.width / zx);
	const sy = height / (camera.height / zy);
	if (!(tileSize > 0) || !(sx > 0) || !(sy > 0) || !Number.isFinite(sx) || !Number.isFinite(sy)) return null;
	const everyTiles = Math.max(1, Math.ceil(minGridLineSpacing / (tileSize * sx)));
	const spacing = tileSize * everyTiles;
	const stepX = spacing * sx * ratio;
	const stepY = spacing * sy * ratio;
	const left = camera.scrollX + camera.width * camera.originX * (1 - 1 / zx);
	const top = camera.scrollY + camera.height * camera.originY * (1 - 1 / zy);
	const ex = positiveModulo(left, spacing);
	const ey = positiveModulo(top, spacing);
	return {
		everyTiles,
		stepX,
		stepY,
		firstX: positiveModulo(-ex * sx * ratio, stepX),
		firstY: positiveModulo(-ey * sy * ratio, stepY)
	};
}

/** Redraws the grid for the scene's camera; nothing while hidden or without a game canvas. */
export function redrawGridOverlay(scene: MapSceneLike): void {
	const canvas = overlay;
	const context = overlayContext;
	if (!canvas || !context || !canvas.isConnected || canvas.style.display === 'none') return;
	const game = findGameCanvas();
	if (!game || !game.clientWidth) return;
	const width = game.clientWidth;
	const height = game.clientHeight;
	const ratio = window.devicePixelRatio || 1;
	canvas.style.width = game.style.width;
	canvas.style.height = game.style.height;
	canvas.style.marginLeft = game.style.marginLeft || '0';
	canvas.style.marginTop = game.style.marginTop || '0';
	const bitmapWidth = Math.round(width * ratio);
	const bitmapHeight = Math.round(height * ratio);
	if (canvas.width !== bitmapWidth) canvas.width = bitmapWidth;
	if (canvas.height !== bitmapHeight) canvas.height = bitmapHeight;

	context.clearRect(0, 0, canvas.width, canvas.height);
	const camera = scene.cameras?.main;
	const layout = camera ? gridLineLayout(camera, scene.map?.tileSize ?? 0, width, height, ratio) : null;
	if (!layout) return;
	context.beginPath();
	context.strokeStyle = gridLineColor;
	context.lineWidth = 1;
	for (let x = layout.firstX; x < canvas.width; x += layout.stepX) {
		const at = Math.round(x) + 0.5;
		context.moveTo(at, 0);
		context.lineTo(at, canvas.height);
	}
	for (let y = layout.firstY; y < canvas.height; y += layout.stepY) {
		const at = Math.round(y) + 0.5;
		context.moveTo(0, at);
		context.lineTo(canvas.width, at);
	}
	context.stroke();
}

/** Makes sure the overlay exists and redraws it whenever the scene's game is resized. */
export function attachGridOverlay(scene: MapSceneLike): void {
	ensureGridOverlayCanvas();
	const redraw = () => redrawGridOverlay(scene);
	scene.scale.on('resize', redraw);
	scene.events.once('shutdown', () => scene.scale.off('resize', redraw));
	scene.events.once('destroy', () => scene.scale.off('resize', redraw));
}

/** Follows "Show grid" for the page; the result stops following. */
export function followShowSnapGrid(setting: { subscribe: (run: (value: boolean) => void) => () => void }) {
	return setting.subscribe((visible) => setGridOverlayVisible(visible));
}
