/**
 * The sheet runs of the autotile editor that store what they make: the newest per autotile counts,
 * whichever editor started it and whether or not that editor is still open.
 */
import type { AutotileAsset } from '$model/story';

export class SheetRuns {
	private readonly newest = new Map<string, object>();

	/** Starts a run for the autotile (making its older ones stale) and answers its token. */
	start(id: string): object {
		const token = {};
		this.newest.set(id, token);
		return token;
	}

	isLatest(id: string, token: object): boolean {
		return this.newest.get(id) === token;
	}

	/** Forgets a run that has landed. */
	finish(id: string, token: object): void {
		if (this.isLatest(id, token)) this.newest.delete(id);
	}
}

export const latestSheetRuns = new SheetRuns();

/** What a sheet was made from. */
export type SheetSource = Pick<AutotileAsset, 'id' | 'terrainSrc' | 'terrainMode' | 'tileSize'>;

/** The autotile records a sheet is written into once its editor has moved on. */
export interface TerrainRecords {
	findTerrain(id: string): AutotileAsset | undefined;
	updateTerrain(terrain: AutotileAsset): void;
}

/** Whether a record still has the format, source and tile size a sheet was made from. */
export function sheetFits(record: AutotileAsset | undefined, made: SheetSource): record is AutotileAsset {
	return (
		!!record &&
		record.id === made.id &&
		record.terrainSrc === made.terrainSrc &&
		record.terrainMode === made.terrainMode &&
		record.tileSize === made.tileSize
	);
}

/**
 * Names the sheet in the stored record, when that record still has the format, source and tile
 * size the sheet was made from (else a later change owns the record's sheet).
 */
export function storeSheetInStory(records: TerrainRecords, made: SheetSource, reference: string): boolean {
	const stored = records.findTerrain(made.id);
	if (!sheetFits(stored, made)) return false;
	records.updateTerrain({ ...stored, autoTilesetSrc: reference });
	return true;
}
