/**
 * Writes of a story file on the desktop that send only what changed. After a write the page knows
 * where each piece of the story's bytes lies in the file and which version of the file the host
 * made; the next write of that path sends its new pieces and names the unchanged ones by their
 * place in that version, which the host copies from the file on disk (`patchFile`). When the file
 * is no longer that version (something else wrote it), or too much changed for one request, the
 * whole file goes. The file as it was read when the story was opened counts as written when it
 * holds exactly the story's bytes (`adopt`).
 */
import * as shell from '$shell/shell-api';
import type { StoryBytes } from './story-bytes';

/** Pieces shorter than this are sent again rather than named. */
const smallestCopy = 256;

interface WrittenFile {
	version: string;
	/** Where each piece of the written bytes begins in the file (the first place, when repeated). */
	offsets: Map<Uint8Array, number>;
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
	if (offset + piece.byteLength > bytes.byteLength) return false;
	for (let i = 0; i < piece.byteLength; i++) if (bytes[offset + i] !== piece[i]) return false;
	return true;
}

/** Yields to the event loop. */
const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

export class StoryFileWriter {
	private readonly written = new Map<string, WrittenFile>();
	/** The last file read, until it is adopted or written. */
	private lastRead: { path: string; version: string; bytes: Uint8Array } | null = null;

	/** Keeps the bytes and version of the file just read, for `adopt`. */
	noteRead(path: string, version: string, bytes: Uint8Array): void {
		this.lastRead = version ? { path, version, bytes } : null;
	}

	/**
	 * Takes the file as last read for the written one when it holds exactly the story's bytes (it
	 * was written by this editor and the story is as read), so the first save after opening a
	 * story sends only what changed too. Compares a few pieces per task.
	 */
	async adopt(path: string, { pieces, byteLength }: StoryBytes): Promise<boolean> {
		const read = this.lastRead;
		if (read?.path !== path) return false;
		this.lastRead = null;
		const before = this.written.get(path);
		if (read.bytes.byteLength !== byteLength) return false;
		let offset = 0;
		let sinceYield = 0;
		for (const piece of pieces) {
			if (!holds(read.bytes, offset, piece)) return false;
			offset += piece.byteLength;
			sinceYield += piece.byteLength;
			if (sinceYield > 2_000_000) {
				sinceYield = 0;
				await nextTask();
			}
		}
		// A write meanwhile knows better (a patch of a version that is gone is refused anyway).
		if (this.written.get(path) !== before) return false;
		this.written.set(path, { version: read.version, offsets: offsetsOf(pieces) });
		return true;
	}

	/** Writes the story's bytes to `path`, as a patch of the last write there when that still holds. */
	async write(path: string, { pieces }: StoryBytes): Promise<void> {
		const last = this.written.get(path);
		// Unknown until this write is answered: a failed one leaves the next to write whole.
		this.written.delete(path);
		if (this.lastRead?.path === path) this.lastRead = null;
		const steps = last ? patchSteps(pieces, last.offsets) : null;
		let version = last && steps ? await shell.patchFile(path, last.version, steps) : null;
		version ??= await shell.writeFile(path, pieces);
		if (version) this.written.set(path, { version, offsets: offsetsOf(pieces) });
	}

	/** Forgets what was read or written at or below `path` (moved or removed). */
	forget(path: string): void {
		const below = (known: string) => known === path || known.startsWith(path + '/');
		for (const known of this.written.keys()) if (below(known)) this.written.delete(known);
		if (this.lastRead && below(this.lastRead.path)) this.lastRead = null;
	}
}
