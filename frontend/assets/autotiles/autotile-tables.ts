/**
 * The fixed tables of autotile sheets: which pieces of a source image go where in the 12 x 4 sheet
 * the terrain renderer draws from, and which sheet tiles the preview shows.
 *
 * Tiles are [column, row]. A tile's quarters are, in order, top-left, top-right, bottom-left and
 * bottom-right. The five base tiles (quarter kinds) are numbered as they stand in a five-tile strip:
 * 0 outer corners, 1 left and right edges, 2 top and bottom edges, 3 inner corners, 4 interior.
 */

export type TileRef = readonly [column: number, row: number];
export type Quarter = 0 | 1 | 2 | 3;
export type QuarterKinds = readonly [tl: number, tr: number, bl: number, br: number];

export const quarters: readonly Quarter[] = [0, 1, 2, 3];

export const sheetColumns = 12;
export const sheetRows = 4;
export const previewRows = 9;

/** The sheet position that never holds a tile. */
export const emptySheetTile: TileRef = [10, 1];
export const emptySheetIndex = emptySheetTile[1] * sheetColumns + emptySheetTile[0];

export const innerCornerBaseTile = 3;
export const baseTileCount = 5;

const kinds = (text: string): QuarterKinds | null =>
	text === '----' ? null : ([...text].map(Number) as unknown as QuarterKinds);

/**
 * For every sheet tile, the base tile whose same quarter fills each of its quarters (TL, TR, BL,
 * BR); null for the empty tile.
 */
export const blobQuarterSources: readonly (readonly (QuarterKinds | null)[])[] = [
	'0011 0213 2233 2031 4333 2234 2243 3433 0214 3344 2244 2041',
	'1111 1313 3333 3131 1314 3444 4344 3141 1414 3443 ---- 4343',
	'1100 1302 3322 3120 1413 4434 4443 4131 3434 4444 4334 4141',
	'0000 0202 2222 2020 3343 3422 4322 3334 1402 4422 4433 4120'
].map((row) => row.split(' ').map(kinds));

/**
 * Two-by-three sources: where each quarter of the base tiles 0, 1, 2 and 4 comes from (the same
 * quarter of the source tile named). Base tile 3 is the whole source tile [1, 0].
 */
export const rpgmakerBaseQuarterSources: Readonly<Record<0 | 1 | 2 | 4, readonly TileRef[]>> = {
	0: [
		[0, 1],
		[1, 1],
		[0, 2],
		[1, 2]
	],
	1: [
		[0, 2],
		[1, 2],
		[0, 1],
		[1, 1]
	],
	2: [
		[1, 1],
		[0, 1],
		[1, 2],
		[0, 2]
	],
	4: [
		[1, 2],
		[0, 2],
		[1, 1],
		[0, 1]
	]
};

/** Two-by-three sources: the tile holding the four inner corners. */
export const rpgmakerInnerCornerTile: TileRef = [1, 0];

/**
 * The 4 x 4 Wang set built from the source's 3 x 3 island: for Wang tile [c, r] (row by row), the
 * island tile whose same quarter fills each of its quarters.
 */
export const wangFromBlockParts: readonly (readonly (readonly TileRef[])[])[] = [
	[
		[
			[0, 0],
			[2, 0],
			[0, 1],
			[2, 1]
		],
		[
			[0, 0],
			[0, 0],
			[0, 0],
			[0, 0]
		],
		[
			[1, 0],
			[1, 0],
			[1, 0],
			[1, 0]
		],
		[
			[2, 0],
			[2, 0],
			[2, 0],
			[2, 0]
		]
	],
	[
		[
			[0, 1],
			[2, 1],
			[0, 1],
			[2, 1]
		],
		[
			[0, 1],
			[0, 1],
			[0, 1],
			[0, 1]
		],
		[
			[1, 1],
			[1, 1],
			[1, 1],
			[1, 1]
		],
		[
			[2, 1],
			[2, 1],
			[2, 1],
			[2, 1]
		]
	],
	[
		[
			[0, 1],
			[2, 1],
			[0, 2],
			[2, 2]
		],
		[
			[0, 2],
			[0, 2],
			[0, 2],
			[0, 2]
		],
		[
			[1, 2],
			[1, 2],
			[1, 2],
			[1, 2]
		],
		[
			[2, 2],
			[2, 2],
			[2, 2],
			[2, 2]
		]
	],
	[
		[
			[0, 0],
			[2, 0],
			[0, 2],
			[2, 2]
		],
		[
			[0, 0],
			[0, 0],
			[0, 2],
			[0, 2]
		],
		[
			[1, 0],
			[1, 0],
			[1, 2],
			[1, 2]
		],
		[
			[2, 0],
			[2, 0],
			[2, 2],
			[2, 2]
		]
	]
];

/** The Wang tile copied whole into each sheet tile; null for the empty tile. */
export const wangToBlobTileMap: readonly (readonly (TileRef | null)[])[] = [
	[
		[0, 0],
		[1, 0],
		[2, 0],
		[3, 0],
		[2, 1],
		[2, 0],
		[2, 0],
		[2, 1],
		[1, 0],
		[2, 1],
		[2, 0],
		[3, 0]
	],
	[[0, 1], [1, 1], [2, 1], [3, 1], [1, 1], [2, 1], [2, 1], [3, 1], [1, 1], [2, 1], null, [2, 1]],
	[
		[0, 2],
		[1, 2],
		[2, 2],
		[3, 2],
		[1, 1],
		[2, 1],
		[2, 1],
		[3, 1],
		[2, 1],
		[2, 1],
		[2, 1],
		[3, 1]
	],
	[
		[0, 3],
		[1, 3],
		[2, 3],
		[3, 3],
		[2, 1],
		[2, 2],
		[2, 2],
		[2, 1],
		[1, 2],
		[2, 2],
		[2, 1],
		[3, 2]
	]
];

/**
 * Wang sources: the source tile each quarter of the inner-corner tile comes from (the quarters of
 * the 2 x 2 block that face its centre).
 */
export const wangInnerCornerSources: readonly TileRef[] = [
	[4, 1],
	[3, 1],
	[4, 0],
	[3, 0]
];

/** Wang sources wider than three tiles: whole source tiles drawn over sheet tiles. */
export const wangExtraTileCopies: readonly { sheet: TileRef; source: TileRef }[] = [
	{ sheet: [9, 1], source: [4, 2] },
	{ sheet: [10, 2], source: [3, 2] },
	{ sheet: [6, 2], source: [3, 0] },
	{ sheet: [5, 2], source: [4, 0] },
	{ sheet: [6, 1], source: [3, 1] },
	{ sheet: [5, 1], source: [4, 1] }
];

/** Wang sources: tiles across the island; a wider source carries the extra tiles. */
export const wangIslandColumns = 3;

/**
 * The preview's rows of indices into the 47 border pieces (-1 leaves the cell empty); see
 * `previewSheetIndex`.
 */
export const autotilePreviewLayout: readonly (readonly number[])[] = [
	[-1, -1, 0],
	[-1, 36, 14, 38, -1, -1, -1, -1, -1, 0],
	[-1, -1, 23, -1, -1, -1, -1, -1, -1, 16, 11],
	[-1, -1, -1, -1, 35, -1, 36, 37, 5, 17, 22, 38],
	[8, 11, -1, -1, -1, -1, -1, -1, 43, 45, 46],
	[20, 34, -1, 0, -1, -1, -1, -1, -1, 23],
	[20, 18, 10, 9, 11, -1, 8, 11],
	[20, 32, 32, 32, 34, -1, 43, 33, 11],
	[43, 44, 44, 44, 46, -1, -1, 43, 46]
];

/** The sheet index a preview entry draws: the empty sheet tile 22 is skipped over. */
export function previewSheetIndex(entry: number): number {
	return entry >= emptySheetIndex ? entry + 1 : entry;
}

export type TerrainMode = 'wang' | 'rpgmaker';

export const terrainModes: readonly TerrainMode[] = ['wang', 'rpgmaker'];
