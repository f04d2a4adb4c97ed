/**
 * Writes of a story file on the desktop that send only what changed. After a write the page knows
 * where each piece of the story's bytes lies in the file and which version of the file the host
 * made; the next write of that path sends its new pieces and names the unchanged ones by their
 * place in that version, which the host copies from the file on disk (`patchFile`). When the file
 * is no longer that version (something else wrote it), or too much changed for one request, the
 * whole file goes.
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
export function patchSteps(pieces: readonly Uint8Array[], written: Map<Uint8Array, number>): shell.FilePatchStep[] | null {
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

export class StoryFileWriter {
	private readonly written = new Map<string, WrittenFile>();

	/** Writes the story's bytes to `path`, as a patch of the last write there when that still holds. */
	async write(path: string, { pieces }: StoryBytes): Promise<void> {
		const last = this.written.get(path);
		// Unknown until this write is answered: a failed one leaves the next to write whole.
		this.written.delete(path);
		const steps = last ? patchSteps(pieces, last.offsets) : null;
		let version = last && steps ? await shell.patchFile(path, last.version, steps) : null;
		version ??= await shell.writeFile(path, pieces);
		if (version) this.written.set(path, { version, offsets: offsetsOf(pieces) });
	}

	/** Forgets what was written at or below `path` (moved or removed). */
	forget(path: string): void {
		for (const known of this.written.keys())
			if (known === path || known.startsWith(path + '/')) this.written.delete(known);
	}
}
