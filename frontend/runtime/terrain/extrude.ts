/**
 * Extruded tile sheets: every tile gets a border of copies of its own edge pixels, so that a
 * scaled camera sampling just outside a tile still sees that tile and not its neighbour.
 */

/** Border width in pixels around every tile of an extruded sheet. */
export const extrusion = 1;

/** The texture key of the extruded copy of a texture cut at tw x th. */
export function extrudedTextureKey(key: string, tw: number, th: number, e = extrusion): string {
	return ['extruded', key, `${tw}x${th}`, `e${e}`].join('__');
}

export interface RgbaImage {
	width: number;
	height: number;
	/** Row-major RGBA, 4 bytes per pixel. */
	data: Uint8ClampedArray;
}

/** Whole tiles of a sheet; partial tiles at the right and bottom are dropped. */
export function sheetCut(
	width: number,
	height: number,
	tw: number,
	th: number
): { columns: number; rows: number } {
	if (!(tw > 0 && th > 0)) return { columns: 0, rows: 0 };
	return { columns: Math.floor(width / tw), rows: Math.floor(height / th) };
}

/**
 * The extruded copy of a sheet cut in tw x th tiles: columns * (tw + 2e) by rows * (th + 2e)
 * pixels, tile (i, j) at (e + i * (tw + 2e), e + j * (th + 2e)), each edge row and column
 * repeated e times outwards and each corner pixel filling its e x e corner. Null when the
 * sheet holds no whole tile or a size is not above 0.
 */
export function extrudeRgba(source: RgbaImage, tw: number, th: number, e = extrusion): RgbaImage | null {
	if (!(tw > 0 && th > 0 && e > 0)) return null;
	const { columns, rows } = sheetCut(source.width, source.height, tw, th);
	if (columns < 1 || rows < 1) return null;
	const cellW = tw + 2 * e;
	const cellH = th + 2 * e;
	const width = columns * cellW;
	const height = rows * cellH;
	const data = new Uint8ClampedArray(width * height * 4);
	const src = new Uint32Array(source.data.buffer, source.data.byteOffset, source.width * source.height);
	const dst = new Uint32Array(data.buffer);
	for (let j = 0; j < rows; j++) {
		for (let i = 0; i < columns; i++) {
			const ox = i * cellW;
			const oy = j * cellH;
			// Every destination pixel of the cell copies the nearest pixel of its tile.
			for (let dy = 0; dy < cellH; dy++) {
				const sy = j * th + Math.min(th - 1, Math.max(0, dy - e));
				for (let dx = 0; dx < cellW; dx++) {
					const sx = i * tw + Math.min(tw - 1, Math.max(0, dx - e));
					dst[ox + dx + (oy + dy) * width] = src[sx + sy * source.width];
				}
			}
		}
	}
	return { width, height, data };
}
