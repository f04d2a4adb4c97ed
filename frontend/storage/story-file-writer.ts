/**
 * Writes of a story file on the desktop that send only what changed. After a write the page knows
 * where each piece of the story's bytes lies in the file and which version of the file the host
 * made; the next write of that path sends its new pieces and names the unchanged ones by their
 * place in that version, which the host copies from the file on disk (`patchFile`). When the file
 * is no longer that version (something else wrote it), or too much changed for one request, the
 * whole file goes. The file as it was read when the story was opened counts as written, as far as
 * it holds the story's bytes (`adopt`).
 */
import * as shell from '$shell/shell-api';
import type { StoryBytes } from './story-bytes';

/** The bytes a write needs. */
type FileBytes = Pick<StoryBytes, 'pieces' | 'byteLength'>;

/** Pieces shorter than this are sent again rather than named. */
const smallestCopy = 256;

interface WrittenFile {
	version: string;
	/** Where each piece of the written bytes begins in the file (the first place, when repeated). */
	offsets: Map<Uint8Array, number>;
	/** The pieces the file holds, one after another and nothing else, when known. */
	pieces: readonly Uint8Array[] | null;
}

/**
 * Whether two lists of pieces make the same bytes, piece by piece: the same piece, or one of
 * equal bytes (a map serialised again, unchanged).
 */
function samePieces(a: readonly Uint8Array[], b: readonly Uint8Array[]): boolean {
	if (a.length !== b.length) return false;
	return a.every((piece, index) => {
		const other = b[index];
		return piece === other || (piece.byteLength === other.byteLength && holds(other, 0, piece));
	});
}

function offsetsOf(pieces: readonly Uint8Array[]): Map<Uint8Array, number> {
	const offsets = new Map<Uint8Array, number>();
	let offset = 0;
	for (const piece of pieces) {
		if (!offsets.has(piece)) offsets.set(piece, offset);
		offset += piece.byteLength;
	}
	return offsets;
}

/** The patch turning the written file into `pieces`, or null when the whole file should go. */
export function patchSteps(
	pieces: readonly Uint8Array[],
	written: Map<Uint8Array, number>
): shell.FilePatchStep[] | null {
	const steps: shell.FilePatchStep[] = [];
	let literals = 0;
	let copies = 0;
	for (const piece of pieces) {
		const offset = piece.byteLength >= smallestCopy ? written.get(piece) : undefined;
		const last = steps[steps.length - 1];
		if (offset === undefined) {
			steps.push({ bytes: piece });
			literals += piece.byteLength;
		} else if (last && 'copy' in last && last.copy + last.length === offset) {
			last.length += piece.byteLength;
		} else {
			steps.push({ copy: offset, length: piece.byteLength });
			copies++;
		}
	}
	if (copies === 0 || 8 + 17 * steps.length + literals > shell.bridgeRequestLimit) return null;
	return steps;
}

/** Whether `bytes` hold `piece` at `offset`. */
function holds(bytes: Uint8Array, offset: number, piece: Uint8Array): boolean {
	if (offset < 0 || offset + piece.byteLength > bytes.byteLength) return false;
	for (let i = 0; i < piece.byteLength; i++) if (bytes[offset + i] !== piece[i]) return false;
	return true;
}

/** Where `piece` lies in `bytes` at or after `from` and at or before `to`, or -1. */
function findPiece(bytes: Uint8Array, piece: Uint8Array, from: number, to: number): number {
	for (
		let at = bytes.indexOf(piece[0], Math.max(0, from));
		at >= 0 && at <= to;
		at = bytes.indexOf(piece[0], at + 1)
	)
		if (holds(bytes, at, piece)) return at;
	return -1;
}

/** Yields to the event loop. */
const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/**
 * Where the pieces of the story's bytes lie in a file as read, each checked byte for byte. A
 * piece changed since (an edited map) is not found, and the search for the next one looks around
 * where it would lie, as far as the unfound pieces could have moved it; a file written otherwise
 * (not by this editor) finds little or nothing. Compares about a megabyte per task.
 */
async function findPieces(
	bytes: Uint8Array,
	pieces: readonly Uint8Array[]
): Promise<{ offsets: Map<Uint8Array, number>; exact: boolean }> {
	const offsets = new Map<Uint8Array, number>();
	let at = 0;
	let slack = 0;
	let work = 0;
	// Whether every piece lies where it would, so that the file holds the pieces and nothing else.
	let exact = true;
	for (const piece of pieces) {
		if (piece.byteLength < smallestCopy || offsets.has(piece)) {
			exact &&= holds(bytes, at, piece);
			at += piece.byteLength;
			continue;
		}
		const found = holds(bytes, at, piece)
			? at
			: slack > 0
				? findPiece(bytes, piece, at - slack, at + slack)
				: -1;
		exact &&= found === at;
		if (found >= 0) {
			offsets.set(piece, found);
			at = found + piece.byteLength;
			slack = 0;
		} else {
			at += piece.byteLength;
			slack += piece.byteLength + 4096;
		}
		work += piece.byteLength;
		if (work > 1_000_000) {
			work = 0;
			await nextTask();
		}
	}
	return { offsets, exact: exact && at === bytes.byteLength };
}

export class StoryFileWriter {
	private readonly written = new Map<string, WrittenFile>();
	/** The last file read, until it is adopted or written. */
	private lastRead: { path: string; version: string; bytes: Uint8Array } | null = null;

	/** Keeps the bytes and version of the file just read, for `adopt`. */
	noteRead(path: string, version: string, bytes: Uint8Array): void {
		this.lastRead = version ? { path, version, bytes } : null;
	}

	/** The search of the file as last read for the story's pieces, while it runs. */
	private reading: { path: string; found: Promise<WrittenFile | null> } | null = null;

	/**
	 * The file as last read, as a written file whose pieces are those of `pieces` found in it. A
	 * search already running for the path is shared.
	 */
	private fromRead(path: string, pieces: readonly Uint8Array[]): Promise<WrittenFile | null> {
		if (this.reading?.path === path) return this.reading.found;
		const read = this.lastRead;
		if (read?.path !== path) return Promise.resolve(null);
		this.lastRead = null;
		const found = findPieces(read.bytes, pieces).then(({ offsets, exact }) =>
			offsets.size > 0 ? { version: read.version, offsets, pieces: exact ? pieces : null } : null
		);
		const reading = { path, found };
		this.reading = reading;
		const done = () => {
			if (this.reading === reading) this.reading = null;
		};
		found.then(done, done);
		return found;
	}

	/**
	 * Takes the file as last read for the written one, as far as it holds the story's bytes (it
	 * was written by this editor), so the first save after opening a story sends only what
	 * changed too. Answers whether any piece was found. A save does the same when it comes first.
	 */
	async adopt(path: string, { pieces }: FileBytes): Promise<boolean> {
		const before = this.written.get(path);
		const found = await this.fromRead(path, pieces);
		// A write meanwhile knows better (a patch of a version that is gone is refused anyway).
		if (!found || this.written.get(path) !== before) return false;
		this.written.set(path, found);
		return true;
	}

	/** Writes the story's bytes to `path`, as a patch of the last write there when that still holds. */
	async write(path: string, { pieces }: FileBytes): Promise<void> {
		const last = this.written.get(path) ?? (await this.fromRead(path, pieces));
		// Unknown until this write is answered: a failed one leaves the next to write whole.
		this.written.delete(path);
		if (this.lastRead?.path === path) this.lastRead = null;
		if (this.reading?.path === path) this.reading = null;
		const steps = last ? patchSteps(pieces, last.offsets) : null;
		let version = last && steps ? await shell.patchFile(path, last.version, steps) : null;
		version ??= await shell.writeFileVersion(path, pieces);
		if (version) this.written.set(path, { version, offsets: offsetsOf(pieces), pieces });
	}

	/**
	 * The version of the file at `path` when it holds exactly the story's bytes, as last written
	 * or read (the story is saved as it is); else null.
	 */
	async savedVersion(path: string, { pieces }: FileBytes): Promise<string | null> {
		if (!this.written.has(path)) await this.adopt(path, { pieces, byteLength: 0 });
		const last = this.written.get(path);
		return last?.pieces && samePieces(pieces, last.pieces) ? last.version : null;
	}

	/**
	 * Writes the story's bytes to another file, `target`, as a patch of `source` where the last
	 * write or read of `source` still holds (the host copies the unchanged pieces from it), else
	 * whole. What is known of `source` stays as it was.
	 */
	async copy(source: string, target: string, bytes: FileBytes): Promise<void> {
		if (!this.written.has(source)) await this.adopt(source, bytes);
		const last = this.written.get(source);
		const steps = last ? patchSteps(bytes.pieces, last.offsets) : null;
		const version = last && steps ? await shell.patchFile(target, last.version, steps, source) : null;
		if (version === null) await shell.writeFileVersion(target, bytes.pieces);
	}

	/** Forgets what was read or written at or below `path` (moved or removed). */
	forget(path: string): void {
		const below = (known: string) => known === path || known.startsWith(path + '/');
		for (const known of this.written.keys()) if (below(known)) this.written.delete(known);
		if (this.lastRead && below(this.lastRead.path)) this.lastRead = null;
		if (this.reading && below(this.reading.path)) this.reading = null;
	}
}
