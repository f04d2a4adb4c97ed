/**
 * The exported game's story: `game.dat` beside the player's page, one BSON document.
 *
 * Decoding never runs anything stored in the file: the BSON library gives code values back as
 * inert objects, and a document holding any value that is not plain JSON data (code, binary,
 * dates, ids, ...) or that does not have the shape of a story is refused as a whole.
 */
import { deserialize } from 'bson';
import type { Story } from '$model';

export const gameDataFileName = 'game.dat';
export const gameLoadFailedText = 'Error: Could not load game';

function isRecord(value: unknown): value is Record<string, unknown> {
	if (typeof value !== 'object' || value === null || Array.isArray(value)) return false;
	const proto = Object.getPrototypeOf(value);
	return proto === Object.prototype || proto === null;
}

/** Whether a value is made only of null, booleans, finite numbers, strings, arrays and plain objects. */
export function isPlainData(value: unknown): boolean {
	const stack: unknown[] = [value];
	while (stack.length) {
		const item = stack.pop();
		if (item === null || typeof item === 'string' || typeof item === 'boolean') continue;
		if (typeof item === 'number') {
			if (!Number.isFinite(item)) return false;
			continue;
		}
		if (Array.isArray(item)) stack.push(...item);
		else if (isRecord(item)) stack.push(...Object.values(item));
		else return false;
	}
	return true;
}

/** Whether a decoded document has the shape of a story: metadata, player and a list of maps. */
export function isStoryDocument(value: unknown): value is Story {
	return isRecord(value) && isRecord(value.metadata) && isRecord(value.player) && Array.isArray(value.maps);
}

/** Decodes `game.dat`; throws when the bytes are not one BSON document holding a story. */
export function decodeGameData(bytes: Uint8Array): Story {
	const document: unknown = deserialize(bytes, { promoteValues: true, promoteBuffers: false });
	if (!isPlainData(document)) throw new Error('game.dat holds values that are not story data');
	if (!isStoryDocument(document)) throw new Error('game.dat does not hold a story');
	return document;
}

/** Fetches and decodes `game.dat` relative to the page. */
export async function loadGameData(
	pageUrl: string = location.href,
	fetchFile: typeof fetch = fetch
): Promise<Story> {
	const response = await fetchFile(new URL(gameDataFileName, pageUrl));
	if (!response.ok) throw new Error(`game.dat could not be fetched (${response.status})`);
	return decodeGameData(new Uint8Array(await response.arrayBuffer()));
}
