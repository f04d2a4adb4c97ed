/**
 * Pictures of a pack larger than the game can draw: read from each file's header, left out of the
 * pack's files with a warning, and noted so that importing the records that use them says why.
 */
// A relative path: the real-host tests load the pack reader without the editor's import aliases.
import { isPictureTooLarge, PictureTooLargeError, pictureSize } from '../assets/registry/picture-size';
import type { PackEntry } from './pack-format';

/**
 * Takes out of `files` every picture wider or taller than the game can draw, and answers for each
 * the message naming its size; each is also told to `warn` with the first record that uses it.
 */
export function refuseLargePictures(
	entries: readonly PackEntry[],
	files: Map<string, Uint8Array>,
	warn: (text: string) => void
): Map<string, string> {
	const refused = new Map<string, string>();
	for (const entry of entries)
		for (const path of entry.filePaths) {
			const bytes = files.get(path);
			if (!bytes) continue;
			const size = pictureSize(bytes);
			if (!isPictureTooLarge(size)) continue;
			const message = new PictureTooLargeError(size, path).message;
			files.delete(path);
			refused.set(path, message);
			warn(`${entry.category} "${entry.id}": ${message} It is left out.`);
		}
	return refused;
}
