/**
 * The bytes of `story.json` (`serializeStory` of the story, as UTF-8), built in pieces so a save
 * serialises only what changed. Each map record of the open story keeps its serialised bytes
 * between saves and reuses them while the story store says the record is unchanged (see
 * `mapRecordRevision`); everything else is serialised on every save. The pieces, joined, are
 * always byte for byte the whole story's text.
 *
 * `prepareStoryBytes` serialises the records not yet held a few milliseconds at a time, so neither
 * the first save of a large story nor the warm-up after opening it holds the page for long: a
 * record is serialised in pieces (`jsonTextPieces`), so one map of many megabytes (thousands of
 * dialogue lines) is no exception.
 */
import { mapRecordRevision, storyRevision } from '$model/stores/story-store';
import { serializeStory } from './layout';

export interface StoryBytes {
	/** The file's bytes, in order. A piece may occur more than once. */
	pieces: Uint8Array[];
	byteLength: number;
	/**
	 * Where the map records that are objects lie in the bytes, in order, as [offset, length]
	 * (none when the story is serialised whole).
	 */
	records: [number, number][];
}

interface HeldRecord {
	bytes: Uint8Array;
	revision: number;
}

const held = new WeakMap<object, HeldRecord>();
const encoder = new TextEncoder();

// Lines inside a top-level member are indented by one level, lines inside a map record (the
// story, its "maps" list, the record) by two.
const memberIndent = '\n  ';
const recordIndent = '\n    ';

/** Texts of the last build's other pieces: the same text gives the same piece object again. */
let lastTexts = new Map<string, Uint8Array>();

type Loose = Record<string, unknown>;

function isRecord(value: unknown): value is Loose {
	return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** A value whose own `toJSON` decides its text: serialised in place, such a value is left to `serializeStory`. */
function hasToJson(value: unknown): boolean {
	return typeof value === 'object' && value !== null && typeof (value as Loose).toJSON === 'function';
}

/** Whether the story can be built in pieces at all (else it is serialised whole). */
function piecewise(story: unknown): story is Loose & { maps: unknown[] } {
	if (!isRecord(story) || hasToJson(story) || !Array.isArray(story.maps) || hasToJson(story.maps))
		return false;
	for (const key of Object.keys(story)) if (hasToJson(story[key])) return false;
	return story.maps.every((map) => !hasToJson(map));
}

/** A record's text as it stands inside the story, as bytes. */
function encodeRecord(record: unknown): Uint8Array {
	const text = JSON.stringify(record, null, 2) ?? 'null';
	return encoder.encode(text.replaceAll('\n', recordIndent));
}

/** How many levels of lists and objects `jsonTextPieces` walks itself before it serialises a value whole. */
const pieceDepth = 5;

function isWalked(value: unknown): value is object {
	return typeof value === 'object' && value !== null && !hasToJson(value);
}

/**
 * The text of `JSON.stringify(value, null, 2)` in pieces, each ending where the page may pause:
 * lists and objects of the first `depth` levels are walked here, deeper values (and values with
 * their own `toJSON`) are serialised whole. Answers nothing for a value JSON leaves out.
 */
export function* jsonTextPieces(value: unknown, indent = '', depth = pieceDepth): Generator<string> {
	if (depth <= 0 || !isWalked(value)) {
		const text = JSON.stringify(value, null, 2);
		if (text !== undefined) yield indent ? text.replaceAll('\n', '\n' + indent) : text;
		return;
	}
	const inner = indent + '  ';
	if (Array.isArray(value)) {
		if (value.length === 0) {
			yield '[]';
			return;
		}
		for (let i = 0; i < value.length; i++) {
			yield (i > 0 ? ',\n' : '[\n') + inner;
			let empty = true;
			for (const piece of jsonTextPieces(value[i], inner, depth - 1)) {
				empty = false;
				yield piece;
			}
			// What JSON leaves out of an object stands as null in a list.
			if (empty) yield 'null';
		}
		yield '\n' + indent + ']';
		return;
	}
	let first = true;
	for (const key of Object.keys(value)) {
		const member = (value as Loose)[key];
		const opening = (first ? '{\n' : ',\n') + inner + JSON.stringify(key) + ': ';
		if (isWalked(member) && depth > 1) {
			yield opening;
			yield* jsonTextPieces(member, inner, depth - 1);
		} else {
			const text = JSON.stringify(member, null, 2);
			if (text === undefined) continue;
			yield opening + text.replaceAll('\n', '\n' + inner);
		}
		first = false;
	}
	yield first ? '{}' : '\n' + indent + '}';
}

/** The held bytes of a record of the open story's map list, when they are still current. */
function heldBytes(maps: unknown[], record: object): Uint8Array | null {
	const since = mapRecordRevision(maps, record);
	const entry = held.get(record);
	return since !== null && entry && entry.revision >= since ? entry.bytes : null;
}

function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
	if (a.byteLength !== b.byteLength) return false;
	for (let i = 0; i < a.byteLength; i++) if (a[i] !== b[i]) return false;
	return true;
}

function recordBytes(maps: unknown[], record: unknown): Uint8Array {
	if (typeof record !== 'object' || record === null) return encodeRecord(record);
	const current = heldBytes(maps, record);
	if (current) return current;
	const bytes = encodeRecord(record);
	if (mapRecordRevision(maps, record) === null) return bytes;
	return holdBytes(record, bytes, storyRevision());
}

/** Holds a record's bytes as they were at `revision`; answers the bytes held. */
function holdBytes(record: object, bytes: Uint8Array, revision: number): Uint8Array {
	// Unchanged after all (an edit that named no map): the same piece, which a patch can copy.
	const before = held.get(record)?.bytes;
	const kept = before && sameBytes(before, bytes) ? before : bytes;
	held.set(record, { bytes: kept, revision });
	return kept;
}

/** How much text is encoded at once while a record is serialised in pieces. */
const encodeChunk = 1 << 16;

/** When work in tasks is due to let the page go on, and the pause itself. */
interface TaskClock {
	due(): boolean;
	/** Lets the page go on; false when the work should stop (the story is no longer the open one). */
	pause(): Promise<boolean>;
}

/**
 * Serialises a record of the open story's map list in pieces, pausing whenever the clock is due,
 * and holds its bytes as they were when it began (an edit meanwhile makes them stale at once).
 * Answers false when the story stopped being the open one.
 */
async function holdRecordInPieces(maps: unknown[], record: object, clock: TaskClock): Promise<boolean> {
	const revision = storyRevision();
	const chunks: Uint8Array[] = [];
	let byteLength = 0;
	let text = '';
	const encode = () => {
		const chunk = encoder.encode(text.replaceAll('\n', recordIndent));
		chunks.push(chunk);
		byteLength += chunk.byteLength;
		text = '';
	};
	for (const piece of jsonTextPieces(record)) {
		text += piece;
		if (text.length >= encodeChunk) encode();
		if (clock.due() && !(await clock.pause())) return false;
	}
	encode();
	const bytes = new Uint8Array(byteLength);
	let at = 0;
	for (const chunk of chunks) {
		bytes.set(chunk, at);
		at += chunk.byteLength;
	}
	if (mapRecordRevision(maps, record) === null) return false;
	holdBytes(record, bytes, revision);
	return true;
}

/** Yields to the event loop (a message, which browsers do not delay as they delay nested timers). */
function nextTask(): Promise<void> {
	if (typeof MessageChannel === 'undefined') return new Promise((resolve) => setTimeout(resolve, 0));
	return new Promise((resolve) => {
		const channel = new MessageChannel();
		channel.port1.onmessage = () => {
			channel.port1.close();
			resolve();
		};
		channel.port2.postMessage(null);
	});
}

/** How long `prepareStoryBytes` works before it lets the page go on. */
const taskBudgetMs = 8;

/**
 * Serialises the map records of the story that are not held yet, in tasks of a few milliseconds
 * (at least one record each). Stops early when the story is no longer the open one; whatever
 * changes meanwhile is caught by `storyBytes`.
 */
export async function prepareStoryBytes(story: unknown): Promise<void> {
	if (!piecewise(story)) return;
	const maps = story.maps;
	let taskStart = performance.now();
	const clock: TaskClock = {
		due: () => performance.now() - taskStart >= taskBudgetMs,
		async pause() {
			await nextTask();
			taskStart = performance.now();
			// Null once `maps` is no longer the open story's list.
			return mapRecordRevision(maps, maps) !== null;
		}
	};
	for (let i = 0; i < maps.length; i++) {
		const record = maps[i];
		if (typeof record !== 'object' || record === null) continue;
		if (mapRecordRevision(maps, record) === null) return;
		if (heldBytes(maps, record)) continue;
		if (clock.due()) {
			if (!(await clock.pause())) return;
			if (heldBytes(maps, record)) continue;
		}
		if (!(await holdRecordInPieces(maps, record, clock))) return;
	}
}

/**
 * Whether `storyBytes` of this story would serialise map records of the open story now (their
 * bytes are not held yet); `prepareStoryBytes` does that work in short tasks instead.
 */
export function storyBytesPending(story: unknown): boolean {
	if (!piecewise(story)) return false;
	const maps = story.maps;
	return maps.some(
		(record) =>
			typeof record === 'object' &&
			record !== null &&
			mapRecordRevision(maps, record) !== null &&
			!heldBytes(maps, record)
	);
}

/** The bytes of `serializeStory(story)` in pieces: map records come from what is held when current. */
export function storyBytes(story: unknown): StoryBytes {
	if (!piecewise(story)) {
		const bytes = encoder.encode(serializeStory(story));
		return { pieces: [bytes], byteLength: bytes.byteLength, records: [] };
	}
	const texts = new Map<string, Uint8Array>();
	const pieces: Uint8Array[] = [];
	const records: [number, number][] = [];
	let byteLength = 0;
	let text = '';
	const push = (piece: Uint8Array) => {
		pieces.push(piece);
		byteLength += piece.byteLength;
	};
	const flush = () => {
		if (!text) return;
		const piece = texts.get(text) ?? lastTexts.get(text) ?? encoder.encode(text);
		texts.set(text, piece);
		push(piece);
		text = '';
	};

	let first = true;
	for (const key of Object.keys(story)) {
		const value = story[key];
		const opening = (first ? '{' : ',') + memberIndent + JSON.stringify(key) + ': ';
		if (key === 'maps') {
			const maps = story.maps;
			text += opening + (maps.length === 0 ? '[]' : '[');
			for (let i = 0; i < maps.length; i++) {
				text += (i > 0 ? ',' : '') + recordIndent;
				flush();
				const bytes = recordBytes(maps, maps[i]);
				if (isRecord(maps[i])) records.push([byteLength, bytes.byteLength]);
				push(bytes);
			}
			if (maps.length > 0) text += memberIndent + ']';
		} else {
			const member = JSON.stringify(value, null, 2);
			if (member === undefined) continue;
			// A long member is a piece of its own, so an unchanged one is found again next time.
			if (member.length > 4096) {
				text += opening;
				flush();
				text = member.replaceAll('\n', memberIndent);
				flush();
			} else {
				text += opening + member.replaceAll('\n', memberIndent);
			}
		}
		first = false;
	}
	text += first ? '{}' : '\n}';
	flush();
	lastTexts = texts;
	return { pieces, byteLength, records };
}
