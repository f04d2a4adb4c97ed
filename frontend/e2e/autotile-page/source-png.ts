/** The synthetic autotile source of `source.ts` as PNG bytes, written from Node for upload tests. */
import { pngFrom } from '../../../scripts/lib/pixels.mjs';
import { quarterColour } from './source';

export function syntheticSourcePng(tileSize: number, columns: number): Uint8Array {
	const half = Math.floor(tileSize / 2);
	return pngFrom(columns * tileSize, 3 * tileSize, (x: number, y: number) => {
		const quarter = (y % tileSize >= half ? 2 : 0) + (x % tileSize >= half ? 1 : 0);
		return quarterColour(Math.floor(x / tileSize), Math.floor(y / tileSize), quarter);
	});
}

/** The sheet tile a cell of a painted 3 x 3 block draws, by the terrain renderer's mask table. */
export const blockSheetTiles = {
	/** Surrounded on all eight sides: variant 33. */
	centre: [9, 2] as [number, number],
	/** The top edge's middle (W, E, SW, S, SE): variant 10. */
	topEdge: [10, 0] as [number, number],
	/** The top-left corner (E, S, SE): variant 8. */
	topLeft: [8, 0] as [number, number]
};
