/**
 * The rectangle or ellipse a tile tool is dragging, drawn over the map until the release paints
 * it: the shape's outline, and its cells in view as the tiles they will get. Only what the camera
 * shows is drawn, so a shape over a big map costs the view, not the shape; the layer itself is
 * left alone until the release.
 */
import type Phaser from 'phaser';
import { parseTerrainTileId, type TerrainCell } from '$model';
import { autotileMask, autotileSheetColumns, variantOfMask } from '$runtime/terrain/autotile';
import type { MapSceneLike } from '../scene-types';
import { shapeHolds, type PaintShape } from './paint-shape';

/** Above this many cells in view the shape is shown as a tint instead of its tiles. */
export const previewTileLimit = 8192;
/** Below this many screen pixels a tile, the tiles are not worth drawing: a tint shows the shape. */
const minTileScreenSize = 4;
const previewDepth = 100;
const tileAlpha = 0.85;
/** The editor's highlight yellow (the pickers' markers use it too). */
const highlightColor = 0xffff00;

interface View {
	left: number;
	top: number;
	right: number;
	bottom: number;
	zoom: number;
}

/** The world rectangle the camera shows (also before the camera has drawn since it moved). */
function cameraView(camera: Phaser.Cameras.Scene2D.Camera): View {
	const zoomX = camera.zoomX || camera.zoom || 1;
	const zoomY = camera.zoomY || camera.zoom || 1;
	const left = camera.scrollX + camera.width * camera.originX * (1 - 1 / zoomX);
	const top = camera.scrollY + camera.height * camera.originY * (1 - 1 / zoomY);
	return { left, top, right: left + camera.width / zoomX, bottom: top + camera.height / zoomY, zoom: zoomX };
}

/** The tiles of one texture: a blitter and its bobs, reused from one drawing to the next. */
interface TileBatch {
	blitter: Phaser.GameObjects.Blitter;
	bobs: Phaser.GameObjects.Bob[];
	used: number;
}

export class ShapePreview {
	private outline: Phaser.GameObjects.Graphics | null = null;
	private readonly batches = new Map<string, TileBatch>();
	private shape: PaintShape | null = null;
	private gridAt: (x: number, y: number) => TerrainCell | null = () => null;
	private drawnView = '';
	/** The stamp's tiles, parsed once. */
	private readonly parsed = new Map<string, ReturnType<typeof parseTerrainTileId>>();
	private hooked = false;
	/** Tiles drawn by the last drawing, and whether it fell back to the tint (tests, benchmarks). */
	tilesShown = 0;
	tinted = false;

	constructor(readonly scene: MapSceneLike) {}

	/**
	 * Shows a shape; `gridAt` answers what the layer holds now, so that an autotile shape's edge
	 * joins the cells of its terrain around it as the painted shape will.
	 */
	show(shape: PaintShape, gridAt: (x: number, y: number) => TerrainCell | null): void {
		if (this.shape && shape.valueAt !== this.shape.valueAt) this.parsed.clear();
		this.shape = shape;
		this.gridAt = gridAt;
		if (!this.scene.add || !this.scene.cameras?.main) return;
		if (!this.hooked) {
			this.scene.events.on('prerender', this.followView, this);
			this.hooked = true;
		}
		this.draw();
	}

	hide(): void {
		this.shape = null;
		this.parsed.clear();
		this.tilesShown = 0;
		this.tinted = false;
		if (this.hooked) {
			this.scene.events?.off('prerender', this.followView, this);
			this.hooked = false;
		}
		this.outline?.destroy();
		this.outline = null;
		for (const batch of this.batches.values()) batch.blitter.destroy();
		this.batches.clear();
	}

	get shown(): boolean {
		return this.shape !== null;
	}

	/** Draws again when the camera moved since the last drawing (a pan or zoom during the drag). */
	private followView(): void {
		if (this.shape && this.viewKey() !== this.drawnView) this.draw();
	}

	private viewKey(): string {
		const view = cameraView(this.scene.cameras.main);
		return `${view.left},${view.top},${view.right},${view.bottom}`;
	}

	private draw(): void {
		const shape = this.shape;
		const size = this.scene.map?.tileSize ?? 0;
		if (!shape || !(size > 0)) return;
		const view = cameraView(this.scene.cameras.main);
		this.drawnView = this.viewKey();
		const outline = (this.outline ??= this.scene.add.graphics().setDepth(previewDepth + 1));
		outline.clear();
		for (const batch of this.batches.values()) batch.used = 0;

		// The cells in view, row by row.
		const x0 = Math.floor(view.left / size);
		const x1 = Math.floor(view.right / size);
		const y0 = Math.max(shape.top - 1, Math.floor(view.top / size));
		const y1 = Math.min(shape.bottom + 1, Math.floor(view.bottom / size));
		const spans: [y: number, left: number, right: number][] = [];
		let inView = 0;
		for (let y = y0; y <= y1; y++) {
			const span = shape.rows.get(y);
			if (!span) continue;
			const left = Math.max(span[0], x0);
			const right = Math.min(span[1], x1);
			if (left > right) continue;
			spans.push([y, left, right]);
			inView += right - left + 1;
		}
		this.tinted = inView > previewTileLimit || size * view.zoom < minTileScreenSize;
		this.tilesShown = 0;
		const tint: [number, number, number][] = [];
		for (const [y, left, right] of spans) {
			if (this.tinted) {
				tint.push([y, left, right]);
				continue;
			}
			for (let x = left; x <= right; x++) {
				if (this.drawTile(shape, x, y, size)) this.tilesShown++;
				else tint.push([y, x, x]);
			}
		}
		// Tiles of the last drawing that this one did not reuse are hidden.
		for (const batch of this.batches.values())
			for (let i = batch.used; i < batch.bobs.length; i++)
				if (batch.bobs[i].visible) batch.bobs[i].setVisible(false);
		outline.fillStyle(highlightColor, 0.3);
		for (const [y, left, right] of tint)
			outline.fillRect(left * size, y * size, (right - left + 1) * size, size);
		this.strokeOutline(outline, shape, size, 2 / view.zoom);
	}

	/** Draws the tile a cell will get; false when its texture or tile is not there to draw. */
	private drawTile(shape: PaintShape, x: number, y: number, size: number): boolean {
		const value = shape.valueAt(x, y);
		if (!value) return false;
		let key: string;
		let column: number;
		let row: number;
		if (shape.terrain !== null) {
			const same = (dx: number, dy: number) =>
				shapeHolds(shape, x + dx, y + dy) || this.gridAt(x + dx, y + dy) === shape.terrain;
			const variant =
				variantOfMask[
					autotileMask({
						nw: same(-1, -1),
						n: same(0, -1),
						ne: same(1, -1),
						w: same(-1, 0),
						e: same(1, 0),
						sw: same(-1, 1),
						s: same(0, 1),
						se: same(1, 1)
					})
				];
			if (variant < 0) return false;
			key = value;
			column = variant % autotileSheetColumns;
			row = Math.floor(variant / autotileSheetColumns);
		} else {
			let tile = this.parsed.get(value);
			if (!tile) {
				tile = parseTerrainTileId(value);
				this.parsed.set(value, tile);
			}
			if (!tile.valid) return false;
			key = tile.tilesetId;
			column = tile.tileX;
			row = tile.tileY;
		}
		const frame = this.tileFrame(key, column, row, size);
		if (!frame) return false;
		let batch = this.batches.get(key);
		if (!batch) {
			const blitter = this.scene.add.blitter(0, 0, key).setDepth(previewDepth).setAlpha(tileAlpha);
			batch = { blitter, bobs: [], used: 0 };
			this.batches.set(key, batch);
		}
		// Bobs are made once and moved after. The blitter's own `create` looks through all its bobs
		// for each new one; more are appended straight to its list (none can be there twice).
		const bob = batch.bobs[batch.used];
		if (bob) bob.reset(x * size, y * size, frame);
		else if (batch.bobs.length === 0) batch.bobs.push(batch.blitter.create(x * size, y * size, frame));
		else {
			const Bob = batch.bobs[0].constructor as new (
				blitter: Phaser.GameObjects.Blitter,
				x: number,
				y: number,
				frame: Phaser.Textures.Frame,
				visible: boolean
			) => Phaser.GameObjects.Bob;
			const made = new Bob(batch.blitter, x * size, y * size, batch.blitter.texture.get(frame), true);
			batch.blitter.children.list.push(made);
			batch.blitter.dirty = true;
			batch.bobs.push(made);
		}
		batch.used++;
		return true;
	}

	/** The name of a frame cutting one tile out of a texture, added on first use; null when it cannot. */
	private tileFrame(key: string, column: number, row: number, size: number): string | null {
		const textures = this.scene.textures;
		if (!textures.exists(key)) return null;
		const texture = textures.get(key);
		const name = `qm-tile-${size}-${column}-${row}`;
		if (texture.has(name)) return name;
		const source = texture.source[0];
		if (column < 0 || row < 0 || (column + 1) * size > source.width || (row + 1) * size > source.height)
			return null;
		texture.add(name, 0, column * size, row * size, size, size);
		return name;
	}

	/** The outline of the shape's cells: the edges between a cell of it and one outside. */
	private strokeOutline(
		graphics: Phaser.GameObjects.Graphics,
		shape: PaintShape,
		size: number,
		width: number
	) {
		graphics.lineStyle(width, highlightColor, 1);
		for (const [y, [left, right]] of shape.rows) {
			const top = y * size;
			const bottom = top + size;
			graphics.lineBetween(left * size, top, left * size, bottom);
			graphics.lineBetween((right + 1) * size, top, (right + 1) * size, bottom);
			for (const [edge, other] of [
				[top, shape.rows.get(y - 1)],
				[bottom, shape.rows.get(y + 1)]
			] as const) {
				// The parts of this row's edge that the next row does not cover.
				if (!other || other[0] > right || other[1] < left) {
					graphics.lineBetween(left * size, edge, (right + 1) * size, edge);
					continue;
				}
				if (left < other[0]) graphics.lineBetween(left * size, edge, other[0] * size, edge);
				if (right > other[1]) graphics.lineBetween((other[1] + 1) * size, edge, (right + 1) * size, edge);
			}
		}
	}
}
