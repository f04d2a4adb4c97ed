/** The quick snap sizes: the map's tile size first (16 without a map), then 16, 8, 4 and 2 without it. */
export function gridQuickSizes(tileSize: number | undefined | null): number[] {
	const first = typeof tileSize === 'number' && Number.isFinite(tileSize) && tileSize > 0 ? tileSize : 16;
	return [first, ...[16, 8, 4, 2].filter((size) => size !== first)];
}
