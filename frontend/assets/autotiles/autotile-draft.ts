/**
 * The create dialog's working copy of an autotile and what "Create autotile" does with it: the
 * generated sheet (a PNG data URL) is stored as an asset file and the new record names that file.
 */
import type { AssetPackOrigin, AutotileAsset } from '$model/story';
import { storyRecordTarget, type RecordTarget } from '../create/record-target';
import { uploadAsset } from '../registry/asset-files';
import type { TerrainMode } from './autotile-tables';
import { autotileMessages, errorText, untitledAutotileName } from './autotile-messages';

export interface AutotileDraft {
	id: string;
	name: string;
	/** null while the field is blank. */
	tileSize: number | null;
	terrainSrc: string;
	autoTilesetSrc: string;
	terrainMode: TerrainMode;
	metadata?: AssetPackOrigin;
}

export function newAutotileDraft(tileSize: number): AutotileDraft {
	return { id: '', name: '', tileSize, terrainSrc: '', autoTilesetSrc: '', terrainMode: 'wang' };
}

/** A tile size that asks for no sheet at all: blank or 0 (anything else is generated or refused). */
export function isBlankTileSize(tileSize: unknown): boolean {
	return (
		tileSize === null || tileSize === undefined || tileSize === '' || tileSize === 0 || Number.isNaN(tileSize)
	);
}

/** The tile size of a map or a request when it is a positive number, else 16. */
export function positiveTileSize(...candidates: unknown[]): number {
	for (const candidate of candidates)
		if (typeof candidate === 'number' && Number.isFinite(candidate) && candidate > 0) return candidate;
	return 16;
}

/** The base64 payload of a generated sheet, or the message that says why there is none. */
export function sheetPayload(sheet: string): { payload: string } | { message: string } {
	const marker = sheet.indexOf('base64,');
	if (marker < 0) return { message: autotileMessages.noSheet };
	const payload = sheet.slice(marker + 'base64,'.length);
	return payload ? { payload } : { message: autotileMessages.invalidOutput };
}

/** The bytes of a base64 text as a PNG blob; throws on text that is not base64. */
export function pngBlobOf(payload: string): Blob {
	const text = atob(payload);
	const bytes = new Uint8Array(text.length);
	for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
	return new Blob([bytes], { type: 'image/png' });
}

/** Stores a generated sheet (a PNG data URL) as an asset file of the folder; answers its reference. */
export async function storeGeneratedSheet(folder: string, sheet: string): Promise<string> {
	const found = sheetPayload(sheet);
	if ('message' in found) throw new Error(found.message);
	return uploadAsset(folder, pngBlobOf(found.payload), { prefix: 'autotile' });
}

export type CreateOutcome = { id: string } | { message: string };

/**
 * Adds the autotile of a finished draft to the target (the open story unless told otherwise): its
 * sheet becomes a file of the folder (prefix "autotile"), the record names it. Answers the new id, or the one-line message shown
 * instead (nothing is added then).
 */
export async function createAutotileFromDraft(
	draft: AutotileDraft,
	folder: string | null | undefined,
	fallbackTileSize: number,
	target: RecordTarget = storyRecordTarget
): Promise<CreateOutcome> {
	if (!draft.terrainSrc) return { message: autotileMessages.noSource };
	const found = sheetPayload(draft.autoTilesetSrc);
	if ('message' in found) return found;
	try {
		const blob = pngBlobOf(found.payload);
		const reference = folder ? await uploadAsset(folder, blob, { prefix: 'autotile' }) : '';
		if (!reference) return { message: autotileMessages.uploadFailed };
		const record: AutotileAsset = {
			id: target.newId('autotiles'),
			name: draft.name.trim() || untitledAutotileName,
			tileSize: positiveTileSize(draft.tileSize, fallbackTileSize),
			terrainSrc: draft.terrainSrc,
			autoTilesetSrc: reference,
			terrainMode: draft.terrainMode
		};
		if (draft.metadata) record.metadata = draft.metadata;
		target.add({ autotiles: [record] });
		return { id: record.id };
	} catch (error) {
		console.error('[assets] Could not create the autotile', error);
		return { message: autotileMessages.createFailed + errorText(error) };
	}
}
