/**
 * The exported game's story: `game.dat` beside the player's page, one BSON document.
 *
 * Decoding never runs anything stored in the file: the BSON library gives code values back as
 * inert objects, and a document holding any value that is not plain JSON data (code, binary,
 * dates, ids, ...) or that does not have the shape of a story is refused as a whole. A file larger
 * than `maxGameDataBytes` is refused before it is read whole, a story nested too deeply after it is
 * decoded; what is left is made usable as the editor does when it opens a project.
 */
import { deserialize } from 'bson';
import type { Story } from '$model';
import { maxGameDataBytes } from '$model/limits';
import { checkStoryNesting, repairStory } from '$model/story-repair';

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

/** Decodes `game.dat`; throws when the bytes are not one BSON document holding a usable story. */
export function decodeGameData(bytes: Uint8Array): Story {
	if (bytes.byteLength > maxGameDataBytes) throw new Error(tooLargeText(bytes.byteLength));
	const document: unknown = deserialize(bytes, { promoteValues: true, promoteBuffers: false });
	if (!isPlainData(document)) throw new Error('game.dat holds values that are not story data');
	if (!isStoryDocument(document)) throw new Error('game.dat does not hold a story');
	checkStoryNesting(document);
	return repairStory(document).story;
}

function tooLargeText(bytes: number, limit = maxGameDataBytes): string {
	return `game.dat is ${bytes} bytes, more than the ${limit} a game may have`;
}

/**
 * The body of a response, refused as soon as it is known to be larger than `limit`: by its stated
 * length before anything is read, else while it arrives.
 */
export async function readLimitedBody(response: Response, limit: number): Promise<Uint8Array> {
	const stated = Number(response.headers.get('content-length'));
	if (Number.isFinite(stated) && stated > limit) {
		await response.body?.cancel().catch(() => {});
		throw new Error(tooLargeText(stated, limit));
	}
	if (!response.body) return new Uint8Array(await response.arrayBuffer());
	const reader = response.body.getReader();
	const chunks: Uint8Array[] = [];
	let total = 0;
	for (;;) {
		const { done, value } = await reader.read();
		if (done) break;
		total += value.byteLength;
		if (total > limit) {
			await reader.cancel().catch(() => {});
			throw new Error(tooLargeText(total, limit));
		}
		chunks.push(value);
	}
	const bytes = new Uint8Array(total);
	let offset = 0;
	for (const chunk of chunks) {
		bytes.set(chunk, offset);
		offset += chunk.byteLength;
	}
	return bytes;
}

/** Fetches and decodes `game.dat` relative to the page. */
export async function loadGameData(
	pageUrl: string = location.href,
	fetchFile: typeof fetch = fetch,
	limit: number = maxGameDataBytes
): Promise<Story> {
	const response = await fetchFile(new URL(gameDataFileName, pageUrl));
	if (!response.ok) throw new Error(`game.dat could not be fetched (${response.status})`);
	return decodeGameData(await readLimitedBody(response, limit));
}
