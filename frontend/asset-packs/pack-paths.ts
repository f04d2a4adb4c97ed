/**
 * Paths inside a pack and the names files get there. A pack path is only ever a key into the
 * pack's own file map: nothing here names a place on disk.
 */

/** "\" becomes "/", leading "/" are removed, blanks at both ends are trimmed. */
export function normalizePackPath(text: string): string {
	return String(text ?? '')
		.replace(/\\/g, '/')
		.trim()
		.replace(/^\/+/, '')
		.trim();
}

/** Longest name of one path segment, in UTF-8 bytes (what file systems allow for one name). */
export const maxPackEntryNameBytes = 255;

const unsafeFileNameCharacters = /[^a-zA-Z0-9._-]/g;

/**
 * The file name a reference gives inside a pack: its last non-empty segment ("file" when there is
 * none), every character outside letters, digits, ".", "_" and "-" replaced by "-".
 */
export function sanitizeFileName(reference: string): string {
	const segments = String(reference ?? '')
		.trim()
		.replace(/\\/g, '/')
		.split('/')
		.filter((segment) => segment !== '');
	const last = segments.length > 0 ? segments[segments.length - 1] : 'file';
	return last.replace(unsafeFileNameCharacters, '-');
}

/** The extension of a path: the text from its last "." when that dot is not the name's first character. */
function splitExtension(path: string): [stem: string, extension: string] {
	const slash = path.lastIndexOf('/');
	const dot = path.lastIndexOf('.');
	return dot > slash + 1 ? [path.slice(0, dot), path.slice(dot)] : [path, ''];
}

const utf8 = new TextEncoder();
const byteLength = (text: string) => utf8.encode(text).length;

/**
 * The path with its last segment made at most `maxPackEntryNameBytes` long: whole characters are
 * cut from the end of the name's stem, its extension (up to 16 bytes) is kept.
 */
function fitLastSegment(path: string, suffix = ''): string {
	const slash = path.lastIndexOf('/');
	const folder = path.slice(0, slash + 1);
	const name = path.slice(slash + 1);
	let [stem, extension] = splitExtension(name);
	if (byteLength(name) + byteLength(suffix) <= maxPackEntryNameBytes)
		return `${folder}${stem}${suffix}${extension}`;
	if (byteLength(extension) > 16) [stem, extension] = [name, ''];
	const room = maxPackEntryNameBytes - byteLength(extension) - byteLength(suffix);
	const kept: string[] = [];
	let size = 0;
	for (const character of stem) {
		const length = byteLength(character);
		if (size + length > room) break;
		kept.push(character);
		size += length;
	}
	return `${folder}${kept.join('')}${suffix}${extension}`;
}

/**
 * The path itself when no earlier file took it, else the first free "<stem>-<n><extension>" from
 * n = 2 on. A last segment longer than a file system allows is shortened first (its extension
 * kept), and so is the stem where "-<n>" would make it too long. The chosen path is added to `used`.
 */
export function uniquePackPath(path: string, used: Set<string>): string {
	const fitted = fitLastSegment(path);
	let chosen = fitted;
	if (used.has(chosen)) {
		for (let n = 2; used.has(chosen); n++) chosen = fitLastSegment(fitted, `-${n}`);
	}
	used.add(chosen);
	return chosen;
}

/** C0 controls and DEL: never part of a name we accept. */
// eslint-disable-next-line no-control-regex
const controlCharacters = /[\u0000-\u001f\u007f]/;
const schemePrefix = /^[a-z][a-z0-9+.-]*:/i;

/**
 * The pack path a record's reference names, or null when it names no file inside the pack: empty,
 * a URL of any scheme ("https:", "file:", "data:", ...), a drive ("C:"), an absolute path, a path
 * climbing out with "..", or one holding control characters.
 */
export function packFileReference(reference: unknown): string | null {
	if (typeof reference !== 'string') return null;
	const trimmed = reference.trim();
	if (trimmed === '' || controlCharacters.test(trimmed)) return null;
	if (schemePrefix.test(trimmed) || /^[\\/]/.test(trimmed)) return null;
	const path = normalizePackPath(trimmed);
	if (path === '' || path.split('/').includes('..')) return null;
	return path;
}

export type EntryNameProblem = 'control character' | 'too long' | 'parent folder' | 'drive';

/**
 * Why an archive entry's name is refused, or null when it is acceptable (after normalising). A
 * name is too long when one of its segments passes `maxPackEntryNameBytes`, as file systems
 * limit each name in a path, not the path.
 */
export function packEntryNameProblem(name: string): EntryNameProblem | null {
	if (controlCharacters.test(name)) return 'control character';
	const segments = normalizePackPath(name).split('/');
	if (
		segments.some(
			(segment) => segment.length > maxPackEntryNameBytes / 3 && byteLength(segment) > maxPackEntryNameBytes
		)
	)
		return 'too long';
	const path = segments.join('/');
	if (/^[a-z]:/i.test(path)) return 'drive';
	if (segments.includes('..')) return 'parent folder';
	return null;
}

/** A name from an archive made safe to show in one line: controls as "?", at most 80 characters. */
export function displayEntryName(name: string): string {
	// eslint-disable-next-line no-control-regex
	const shown = Array.from(name.replace(/[\u0000-\u001f\u007f]/g, '?'));
	return shown.length > 80 ? `${shown.slice(0, 79).join('')}…` : shown.join('');
}
