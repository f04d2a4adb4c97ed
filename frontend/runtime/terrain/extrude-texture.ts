import Phaser from 'phaser';
import { extrudeRgba, extrudedTextureKey, extrusion, sheetCut } from './extrude';

export interface ExtrudedTexture {
	key: string;
	margin: number;
	spacing: number;
}

type Drawable = CanvasImageSource & { width: number; height: number };

/** Reads a texture's pixels; null when the image taints the canvas or no 2D context exists. */
function readPixels(image: Drawable): ImageData | null {
	const canvas = document.createElement('canvas');
	canvas.width = image.width;
	canvas.height = image.height;
	const context = canvas.getContext('2d', { willReadFrequently: true });
	if (!context) return null;
	context.drawImage(image, 0, 0);
	try {
		return context.getImageData(0, 0, image.width, image.height);
	} catch {
		return null;
	}
}

/** Draws the extruded sheet with image draws alone (for images whose pixels cannot be read). */
function drawExtruded(
	context: CanvasRenderingContext2D,
	image: Drawable,
	columns: number,
	rows: number,
	tw: number,
	th: number,
	e: number
): void {
	for (let j = 0; j < rows; j++) {
		for (let i = 0; i < columns; i++) {
			const sx = i * tw;
			const sy = j * th;
			const dx = e + i * (tw + 2 * e);
			const dy = e + j * (th + 2 * e);
			context.drawImage(image, sx, sy, tw, th, dx, dy, tw, th);
			context.drawImage(image, sx, sy, tw, 1, dx, dy - e, tw, e);
			context.drawImage(image, sx, sy + th - 1, tw, 1, dx, dy + th, tw, e);
			context.drawImage(image, sx, sy, 1, th, dx - e, dy, e, th);
			context.drawImage(image, sx + tw - 1, sy, 1, th, dx + tw, dy, e, th);
			context.drawImage(image, sx, sy, 1, 1, dx - e, dy - e, e, e);
			context.drawImage(image, sx + tw - 1, sy, 1, 1, dx + tw, dy - e, e, e);
			context.drawImage(image, sx, sy + th - 1, 1, 1, dx - e, dy + th, e, e);
			context.drawImage(image, sx + tw - 1, sy + th - 1, 1, 1, dx + tw, dy + th, e, e);
		}
	}
}

/**
 * The extruded copy of a loaded texture cut in tw x th tiles, made once per texture and tile
 * size and kept in the texture manager; the plain texture (margin and spacing 0) when it is not
 * loaded, a size is not above 0, or it holds no whole tile.
 */
export function extrudeTilesetTexture(
	scene: Phaser.Scene,
	key: string,
	tw: number,
	th: number
): ExtrudedTexture {
	const e = extrusion;
	const plain = { key, margin: 0, spacing: 0 };
	const textures = scene.textures;
	if (!textures.exists(key) || !(tw > 0 && th > 0 && e > 0)) return plain;
	const extrudedKey = extrudedTextureKey(key, tw, th, e);
	if (textures.exists(extrudedKey)) return { key: extrudedKey, margin: e, spacing: 2 * e };
	const image = textures.get(key).getSourceImage() as Drawable;
	const { columns, rows } = sheetCut(image.width, image.height, tw, th);
	if (columns < 1 || rows < 1) return plain;
	const canvas = document.createElement('canvas');
	canvas.width = columns * (tw + 2 * e);
	canvas.height = rows * (th + 2 * e);
	const context = canvas.getContext('2d');
	if (!context) return plain;
	context.imageSmoothingEnabled = false;
	const pixels = readPixels(image);
	const extruded = pixels && extrudeRgba(pixels, tw, th, e);
	if (extruded) {
		context.putImageData(
			new ImageData(extruded.data as Uint8ClampedArray<ArrayBuffer>, extruded.width, extruded.height),
			0,
			0
		);
	} else {
		drawExtruded(context, image, columns, rows, tw, th, e);
	}
	const texture = textures.addCanvas(extrudedKey, canvas);
	if (!texture) return plain;
	texture.setFilter(Phaser.Textures.FilterMode.NEAREST);
	return { key: extrudedKey, margin: e, spacing: 2 * e };
}
