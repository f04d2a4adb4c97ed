import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { autotileMaskToTile, E, N, NE, NW, S, SE, SW, W } from '$runtime/terrain/autotile';
import {
	drawAutotileTemplates,
	templateDir,
	templateKinds
} from '../../../scripts/draw-autotile-templates.mjs';
import {
	blobQuarterSources,
	previewSheetIndex,
	rpgmakerBaseQuarterSources,
	rpgmakerInnerCornerTile,
	wangExtraTileCopies,
	wangFromBlockParts,
	wangInnerCornerSources,
	wangToBlobTileMap,
	type TileRef
} from './autotile-tables';

/** The quarter kind the template art draws at a quarter of a source tile. */
const kindIn = (layout: string[][], [c, r]: TileRef, quarter: number) => Number(layout[r]?.[c]?.[quarter]);

describe('the sheet tables and the template layouts', () => {
	it("every sheet tile's quarters are the kinds its neighbour mask in the terrain renderer calls for", () => {
		// Each quarter looks at the neighbour beside it, the one above or below it and the diagonal one.
		const corners = [
			[W, N, NW],
			[E, N, NE],
			[W, S, SW],
			[E, S, SE]
		];
		const kindOf = (mask: number, [side, vertical, diagonal]: number[]) => {
			const has = (bit: number) => (mask & bit) !== 0;
			if (!has(side) && !has(vertical)) return 0;
			if (!has(side)) return 1;
			if (!has(vertical)) return 2;
			return has(diagonal) ? 4 : 3;
		};
		autotileMaskToTile.forEach((row, r) =>
			row.forEach((mask, c) => {
				const expected = mask === null ? null : corners.map((corner) => kindOf(mask, corner));
				expect(blobQuarterSources[r][c], `sheet tile [${c}, ${r}]`).toEqual(expected);
			})
		);
	});

	it('the committed template images are what the drawing script draws', () => {
		for (const [name, data] of Object.entries(drawAutotileTemplates()))
			expect(readFileSync(join(templateDir, name)).equals(data), name).toBe(true);
	});

	it('the two-by-three base strip takes each base tile from quarters of that kind', () => {
		for (const base of [0, 1, 2, 4] as const)
			rpgmakerBaseQuarterSources[base].forEach((tile, quarter) =>
				expect(kindIn(templateKinds.rpgmaker, tile, quarter), `base ${base} quarter ${quarter}`).toBe(base)
			);
		for (const quarter of [0, 1, 2, 3])
			expect(kindIn(templateKinds.rpgmaker, rpgmakerInnerCornerTile, quarter)).toBe(3);
	});

	it('a Wang source gives every sheet quarter the kind the sheet table names', () => {
		const island = templateKinds.wang;
		blobQuarterSources.forEach((row, r) =>
			row.forEach((kinds, c) => {
				const wangTile = wangToBlobTileMap[r][c];
				expect(wangTile === null, `tile [${c}, ${r}] empty`).toBe(kinds === null);
				if (!kinds || !wangTile) return;
				const extra = wangExtraTileCopies.find(({ sheet }) => sheet[0] === c && sheet[1] === r);
				for (const quarter of [0, 1, 2, 3]) {
					const got = extra
						? kindIn(island, extra.source, quarter)
						: kinds[quarter] === 3
							? kindIn(island, wangInnerCornerSources[quarter], quarter)
							: kindIn(island, wangFromBlockParts[wangTile[1]][wangTile[0]][quarter], quarter);
					expect(got, `sheet tile [${c}, ${r}] quarter ${quarter}`).toBe(kinds[quarter]);
				}
			})
		);
	});

	it('preview entries skip the empty sheet tile 22', () => {
		expect([0, 21, 22, 46].map(previewSheetIndex)).toEqual([0, 21, 23, 47]);
	});
});
