/**
 * Generates an autotile's 12 x 4 tile sheet (the layout the terrain renderer draws from) and a
 * 12 x 9 preview from a small source image in the "wang" or the "rpgmaker" layout, by copying
 * whole tiles and tile quarters of the source into place. Everything a call needs (the tile size
 * above all) is passed in; nothing is kept between calls.
 */
import {
	autotilePreviewLayout,
	blobQuarterSources,
	emptySheetTile,
	innerCornerBaseTile,
	previewRows,
	previewSheetIndex,
	quarters,
	rpgmakerBaseQuarterSources,
	rpgmakerInnerCornerTile,
	sheetColumns,
	sheetRows,
	wangExtraTileCopies,
	wangFromBlockParts,
	wangInnerCornerSources,
	wangIslandColumns,
	wangToBlobTileMap,
	baseTileCount,
	type Quarter,
	type TileRef
} from './autotile-tables';
import {
	clipToImage,
	isUsableTileSize,
	maxAutotileTileSize,
	tileQuarterRect,
	tileRect
} from './tile-quarters';

export interface AutotileSheets {
	/** The 12 x 4 sheet, a PNG data URL ("" for no source). */
	output: string;
	/** The 12 x 9 sample, a PNG data URL ("" for no source). */
	preview: string;
}

const noSheets: AutotileSheets = { output: '', preview: '' };

/** Something tiles are copied from, with its size in pixels. */
export interface TileSource {
	image: CanvasImageSource;
	width: number;
	height: number;
}

interface Surface extends TileSource {
	canvas: HTMLCanvasElement;
	context: CanvasRenderingContext2D;
}

function makeSurface(width: number, height: number): Surface | null {
	const canvas = document.createElement('canvas');
	canvas.width = width;
	canvas.height = height;
	const context = canvas.getContext('2d');
	if (!context) return null;
	context.imageSmoothingEnabled = false;
	context.clearRect(0, 0, width, height);
	return { canvas, context, image: canvas, width, height };
}

function drawClipped(
	from: TileSource,
	to: CanvasRenderingContext2D,
	source: { x: number; y: number; width: number; height: number },
	destination: { x: number; y: number }
): void {
	const clipped = clipToImage(source, destination, from.width, from.height);
	if (!clipped) return;
	const { source: s, destination: d } = clipped;
	to.drawImage(from.image, s.x, s.y, s.width, s.height, d.x, d.y, s.width, s.height);
}

/** Draws a whole source tile over a destination tile (composited over what is there). */
export function copyTile(
	from: TileSource,
	fromTile: TileRef,
	to: CanvasRenderingContext2D,
	toTile: TileRef,
	tileSize: number
): void {
	const destination = tileRect(tileSize, toTile);
	drawClipped(from, to, tileRect(tileSize, fromTile), destination);
}

/** Clears one quarter of a destination tile and draws the same quarter of a source tile into it. */
export function copyTileQuarter(
	from: TileSource,
	fromTile: TileRef,
	to: CanvasRenderingContext2D,
	toTile: TileRef,
	quarter: Quarter,
	tileSize: number
): void {
	const destination = tileQuarterRect(tileSize, toTile, quarter);
	to.clearRect(destination.x, destination.y, destination.width, destination.height);
	drawClipped(from, to, tileQuarterRect(tileSize, fromTile, quarter), destination);
}

const isEmptySheetTile = (column: number, row: number) =>
	column === emptySheetTile[0] && row === emptySheetTile[1];

/** Two-by-three source: assembles every sheet quarter from a strip of the five base tiles. */
function drawRpgmakerSheet(source: TileSource, sheet: CanvasRenderingContext2D, tileSize: number): boolean {
	const strip = makeSurface(baseTileCount * tileSize, tileSize);
	if (!strip) return false;
	for (const base of [0, 1, 2, 4] as const) {
		const from = rpgmakerBaseQuarterSources[base];
		for (const quarter of quarters)
			copyTileQuarter(source, from[quarter], strip.context, [base, 0], quarter, tileSize);
	}
	copyTile(source, rpgmakerInnerCornerTile, strip.context, [innerCornerBaseTile, 0], tileSize);
	blobQuarterSources.forEach((row, r) =>
		row.forEach((kinds, c) => {
			if (!kinds || isEmptySheetTile(c, r)) return;
			for (const quarter of quarters)
				copyTileQuarter(strip, [kinds[quarter], 0], sheet, [c, r], quarter, tileSize);
		})
	);
	return true;
}

/**
 * Wang source: builds the 4 x 4 Wang set from the island, copies its tiles into the sheet, puts
 * the inner corners in and, for a source wider than the island, draws the extra tiles over.
 */
function drawWangSheet(source: TileSource, sheet: CanvasRenderingContext2D, tileSize: number): boolean {
	const wang = makeSurface(4 * tileSize, 4 * tileSize);
	const corners = makeSurface(baseTileCount * tileSize, tileSize);
	if (!wang || !corners) return false;
	wangFromBlockParts.forEach((row, r) =>
		row.forEach((parts, c) => {
			for (const quarter of quarters)
				copyTileQuarter(source, parts[quarter], wang.context, [c, r], quarter, tileSize);
		})
	);
	wangToBlobTileMap.forEach((row, r) =>
		row.forEach((wangTile, c) => {
			if (wangTile && !isEmptySheetTile(c, r)) copyTile(wang, wangTile, sheet, [c, r], tileSize);
		})
	);
	const innerCorner: TileRef = [innerCornerBaseTile, 0];
	for (const quarter of quarters)
		copyTileQuarter(source, wangInnerCornerSources[quarter], corners.context, innerCorner, quarter, tileSize);
	blobQuarterSources.forEach((row, r) =>
		row.forEach((kinds, c) => {
			if (!kinds || isEmptySheetTile(c, r)) return;
			for (const quarter of quarters)
				if (kinds[quarter] === innerCornerBaseTile)
					copyTileQuarter(corners, innerCorner, sheet, [c, r], quarter, tileSize);
		})
	);
	if (source.width > wangIslandColumns * tileSize)
		for (const { sheet: to, source: from } of wangExtraTileCopies)
			copyTile(source, from, sheet, to, tileSize);
	return true;
}

/** Copies the sheet tiles the preview layout names into a 12 x 9 sample. */
function drawPreview(sheet: Surface, tileSize: number): Surface | null {
	const preview = makeSurface(sheetColumns * tileSize, previewRows * tileSize);
	if (!preview) return null;
	autotilePreviewLayout.forEach((row, r) =>
		row.forEach((entry, c) => {
			if (entry < 0) return;
			const index = previewSheetIndex(entry);
			copyTile(
				sheet,
				[index % sheetColumns, Math.floor(index / sheetColumns)],
				preview.context,
				[c, r],
				tileSize
			);
		})
	);
	return preview;
}

/**
 * The sheet and preview of a decoded source image. A mode other than "rpgmaker" is read as
 * "wang". Empty texts when a 2D drawing context cannot be had.
 */
export function drawAutotileSheets(
	source: TileSource,
	terrainMode: string,
	tileSize: number
): AutotileSheets {
	if (!isUsableTileSize(tileSize)) throw new Error(tileSizeMessage(tileSize));
	const sheet = makeSurface(sheetColumns * tileSize, sheetRows * tileSize);
	if (!sheet) return noSheets;
	const drawn =
		terrainMode === 'rpgmaker'
			? drawRpgmakerSheet(source, sheet.context, tileSize)
			: drawWangSheet(source, sheet.context, tileSize);
	if (!drawn) return noSheets;
	const preview = drawPreview(sheet, tileSize);
	if (!preview) return noSheets;
	return { output: sheet.canvas.toDataURL('image/png'), preview: preview.canvas.toDataURL('image/png') };
}

function tileSizeMessage(tileSize: unknown): string {
	return `the tile size must be a whole number of pixels from 1 to ${maxAutotileTileSize} (got ${String(tileSize)})`;
}

/** Loads and decodes an image; asset-scheme and blob images must leave the canvases readable. */
function loadSourceImage(url: string): Promise<HTMLImageElement> {
	return new Promise((resolve, reject) => {
		const image = new Image();
		image.crossOrigin = 'anonymous';
		image.onload = () => resolve(image);
		image.onerror = () => reject(new Error('the source image could not be loaded or decoded'));
		image.src = url;
	});
}

/**
 * The sheet and preview of the source at a loadable URL (resolve references with
 * `resolveAssetUrl` first). Empty texts for an empty URL, without loading anything. A source
 * that does not load or decode, or an unusable tile size, rejects.
 */
export async function generateAutotileSheet(
	sourceUrl: string,
	terrainMode: string,
	tileSize: number
): Promise<AutotileSheets> {
	if (!sourceUrl) return noSheets;
	if (!isUsableTileSize(tileSize)) throw new Error(tileSizeMessage(tileSize));
	const image = await loadSourceImage(sourceUrl);
	return drawAutotileSheets(
		{ image, width: image.naturalWidth, height: image.naturalHeight },
		terrainMode,
		tileSize
	);
}
