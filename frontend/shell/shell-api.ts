/**
 * Typed calls into the desktop shell, over the page bridge (`shell-bridge.ts`).
 *
 * Every call rejects the way the shell does: with the shell's error text (a string), so a caller
 * can show it as it stands. Outside the desktop shell every call rejects with
 * `shellUnavailableText`. File contents travel over the application scheme's private byte path
 * (`GET qm://localhost/__bridge/read_file?path=…`, `POST …/write_file?path=…`, `POST
 * …/patch_file?path=…&base=…`) because typed arrays do not survive the bridge's messages. The
 * contract is docs/shell-bridge.md.
 */
import { getShellBridge } from './shell-bridge';

export const shellUnavailableText = 'The desktop shell is not available.';

/** The application-local-data directory in `plugin:path|resolve_directory`. */
export const appLocalDataDirectoryCode = 15;

/** Where the byte path lives: the application scheme of the host's own pages. */
export const bridgeByteBaseUrl = 'qm://localhost/__bridge/';

/** Where the host serves local files to the page. */
export const assetUrlBase = 'asset://localhost/';

export type FetchLike = (input: string, init?: RequestInit) => Promise<Response>;

const defaultFetch: FetchLike = (input, init) => globalThis.fetch(input, init);
let bridgeFetch: FetchLike = defaultFetch;

/** Replaces the fetch that carries file bytes (tests answer it with a fake shell). */
export function setShellFetch(fetchImpl: FetchLike | null): void {
	bridgeFetch = fetchImpl ?? defaultFetch;
}

/** The text to show for a failure of a shell call (or of anything else). */
export function errorText(error: unknown): string {
	if (typeof error === 'string') return error;
	if (error instanceof Error) return error.message;
	return String(error);
}

export async function invoke<T>(command: string, args?: Record<string, unknown>): Promise<T> {
	const bridge = getShellBridge();
	if (!bridge) throw shellUnavailableText;
	return (await bridge.invoke(command, args)) as T;
}

/** Subscribes to a host event; the answer stops listening. */
export async function listen<T>(event: string, handler: (payload: T) => void): Promise<() => void> {
	const bridge = getShellBridge();
	if (!bridge) throw shellUnavailableText;
	return bridge.listen(event, (payload) => handler(payload as T));
}

/**
 * The most bytes one request of the byte path carries: the host holds a request's whole body
 * before it writes any of it, so larger files go as staged parts of at most this size.
 */
export const bridgeRequestLimit = 16 * 1024 * 1024;

/** The largest file the byte path writes. */
export const bridgeFileLimit = 1024 * 1024 * 1024;

/** The response header naming the version of the file a read came from or a write made. */
export const fileVersionHeader = 'x-qm-file-version';

const stagedWriteHeader = 'x-qm-write-id';
const encodingHeader = 'x-qm-encoding';
const lengthHeader = 'x-qm-length';

/** The refusal of a write larger than `bridgeFileLimit`, given before any byte is sent. */
export function fileTooLargeText(path: string): string {
	return `file too large for write_file (at most 1 GiB): ${path}`;
}

type ByteOperation = 'read_file' | 'write_file' | 'patch_file';

/** The byte path's address of one operation on one file, with further query values. */
export function byteUrl(operation: ByteOperation, path: string, query: Record<string, string> = {}): string {
	let url = `${bridgeByteBaseUrl}${operation}?path=${encodeURIComponent(path)}`;
	for (const [key, value] of Object.entries(query)) url += `&${key}=${encodeURIComponent(value)}`;
	return url;
}

/** One request of the byte path; answers any response, and rejects only when none came. */
async function byteRequest(
	operation: ByteOperation,
	path: string,
	body?: Uint8Array,
	query?: Record<string, string>
): Promise<Response> {
	if (!getShellBridge()) throw shellUnavailableText;
	if (body !== undefined && body.byteLength > bridgeRequestLimit)
		throw `failed to write ${path}: a request of the byte path carries at most 16 MiB`;
	try {
		return await bridgeFetch(
			byteUrl(operation, path, query),
			body === undefined
				? { method: 'GET', cache: 'no-store' }
				: {
						method: 'POST',
						cache: 'no-store',
						body: body as BodyInit,
						headers: { 'content-type': 'application/octet-stream' }
					}
		);
	} catch (error) {
		throw `failed to ${operation === 'read_file' ? 'read' : 'write'} ${path}: ${errorText(error)}`;
	}
}

async function byteCall(
	operation: ByteOperation,
	path: string,
	body?: Uint8Array,
	query?: Record<string, string>
): Promise<Response> {
	const response = await byteRequest(operation, path, body, query);
	if (!response.ok) throw await response.text();
	return response;
}

/**
 * The whole body of a response, and with `decoder` also its UTF-8 text. A raw-deflated answer is
 * inflated as it arrives, into one buffer of the announced length, and its text is decoded a
 * megabyte at a time meanwhile; a plain one is taken whole.
 */
async function bodyOf(
	response: Response,
	decoder?: TextDecoder
): Promise<{ bytes: Uint8Array; text: string }> {
	const deflated = response.headers.get(encodingHeader) === 'deflate-raw';
	const reader = deflated
		? response.body?.pipeThrough(new DecompressionStream('deflate-raw')).getReader()
		: null;
	if (!reader) {
		const bytes = new Uint8Array(await response.arrayBuffer());
		return { bytes, text: decoder?.decode(bytes) ?? '' };
	}
	const announced = Number(response.headers.get(lengthHeader) ?? NaN);
	let bytes = new Uint8Array(Number.isSafeInteger(announced) && announced >= 0 ? announced : 64 * 1024);
	let length = 0;
	// Decoded a megabyte at a time while the rest arrives (chunks can be a few kilobytes each).
	let decoded = 0;
	const texts: string[] = [];
	for (;;) {
		const { done, value } = await reader.read();
		if (done) break;
		if (length + value.byteLength > bytes.byteLength) {
			const grown = new Uint8Array(Math.max(bytes.byteLength * 2, length + value.byteLength));
			grown.set(bytes.subarray(0, length));
			bytes = grown;
		}
		bytes.set(value, length);
		length += value.byteLength;
		if (decoder && length - decoded >= 1 << 20) {
			texts.push(decoder.decode(bytes.subarray(decoded, length), { stream: true }));
			decoded = length;
		}
	}
	if (decoder) texts.push(decoder.decode(bytes.subarray(decoded, length)));
	return { bytes: length === bytes.byteLength ? bytes : bytes.subarray(0, length), text: texts.join('') };
}

/** Bytes `start` to `start + length` of the pieces taken as one run, in a buffer of their own. */
function slicePieces(pieces: readonly Uint8Array[], start: number, length: number): Uint8Array {
	if (pieces.length === 1 && start === 0 && length === pieces[0].byteLength) return pieces[0];
	const out = new Uint8Array(length);
	let offset = 0;
	let filled = 0;
	for (const piece of pieces) {
		const end = offset + piece.byteLength;
		if (end > start && filled < length) {
			const from = Math.max(0, start - offset);
			const take = Math.min(piece.byteLength - from, length - filled);
			out.set(piece.subarray(from, from + take), filled);
			filled += take;
		}
		offset = end;
		if (filled === length) break;
	}
	return out;
}

// Host command

export function takePendingQmpackPaths(): Promise<string[]> {
	return invoke('take_pending_qmpack_paths');
}

// Application

export const appVersion = (): Promise<string> => invoke('plugin:app|version');
export const appName = (): Promise<string> => invoke('plugin:app|name');
export const appIdentifier = (): Promise<string> => invoke('plugin:app|identifier');
/** The installer package format; null when the program runs from a build or an unpacked folder. */
export const appBundleType = (): Promise<string | null> => invoke('plugin:app|bundle_type');

// File system (absolute paths inside the shell's scope)

/** One folder entry; `isDirectory` and `isFile` follow symbolic links. */
export interface DirEntry {
	name: string;
	isDirectory: boolean;
	isFile: boolean;
	isSymlink: boolean;
}

export const exists = (path: string): Promise<boolean> => invoke('plugin:fs|exists', { path });

export async function mkdir(path: string, options: { recursive?: boolean } = {}): Promise<void> {
	await invoke('plugin:fs|mkdir', { path, ...options });
}

export const readDir = (path: string): Promise<DirEntry[]> => invoke('plugin:fs|read_dir', { path });

/** What `stat` tells of a path: the entry itself, a final link not followed. */
export interface FileInfo {
	isDirectory: boolean;
	isFile: boolean;
	isSymlink: boolean;
	/** Bytes (of the link itself for a link). */
	size: number;
}

export const stat = (path: string): Promise<FileInfo> => invoke('plugin:fs|stat', { path });

export const readTextFile = (path: string): Promise<string> => invoke('plugin:fs|read_text_file', { path });

/** Creates or replaces the file at once (the shell writes atomically). */
export async function writeTextFile(path: string, contents: string): Promise<void> {
	await invoke('plugin:fs|write_text_file', { path, contents });
}

export async function readFile(path: string): Promise<Uint8Array> {
	return (await readFileVersion(path)).bytes;
}

export interface FileRead {
	bytes: Uint8Array;
	/** The version of the file the bytes came from (see `patchFile`). */
	version: string;
	/** With `text`: the bytes decoded as UTF-8 (a leading byte-order mark dropped). */
	text: string;
}

/**
 * The file's bytes and the version of the file they came from. `text` decodes them as they
 * arrive; `compressed` lets a large file travel raw-deflated (for text: a story shrinks tenfold).
 */
export async function readFileVersion(
	path: string,
	{ text = false, compressed = false }: { text?: boolean; compressed?: boolean } = {}
): Promise<FileRead> {
	const response = await byteCall(
		'read_file',
		path,
		undefined,
		compressed ? { encoding: 'deflate-raw' } : {}
	);
	const version = response.headers.get(fileVersionHeader) ?? '';
	try {
		return { ...(await bodyOf(response, text ? new TextDecoder() : undefined)), version };
	} catch (error) {
		throw `failed to read ${path}: ${errorText(error)}`;
	}
}

/**
 * Creates or replaces the file with the bytes of the pieces, one after the other (the shell
 * writes atomically). More than `bridgeRequestLimit` bytes go as staged parts, in order; more than
 * `bridgeFileLimit` are refused before anything is sent.
 */
export async function writeFile(path: string, data: Uint8Array | readonly Uint8Array[]): Promise<void> {
	await writeFileVersion(path, data);
}

/** `writeFile`, answering the written file's version (see `patchFile`). */
export async function writeFileVersion(
	path: string,
	data: Uint8Array | readonly Uint8Array[]
): Promise<string> {
	const pieces = data instanceof Uint8Array ? [data] : data;
	const size = pieces.reduce((sum, piece) => sum + piece.byteLength, 0);
	if (size > bridgeFileLimit) throw fileTooLargeText(path);
	if (size <= bridgeRequestLimit) {
		const response = await byteCall('write_file', path, slicePieces(pieces, 0, size));
		return response.headers.get(fileVersionHeader) ?? '';
	}
	let id = '';
	try {
		for (let start = 0; ; start += bridgeRequestLimit) {
			const length = Math.min(bridgeRequestLimit, size - start);
			const part = start === 0 ? 'first' : start + length === size ? 'last' : 'next';
			const response = await byteCall(
				'write_file',
				path,
				slicePieces(pieces, start, length),
				id ? { part, id } : { part }
			);
			if (part === 'last') return response.headers.get(fileVersionHeader) ?? '';
			id ||= response.headers.get(stagedWriteHeader) ?? '';
			if (!id) throw `failed to write ${path}: the shell named no staged write`;
		}
	} catch (error) {
		// The host drops a staged write that failed; one whose page gave up is dropped here.
		if (id) void byteRequest('write_file', path, new Uint8Array(0), { part: 'abort', id }).catch(() => {});
		throw error;
	}
}

/** A step of a patch: bytes of the file's current version, or new bytes. */
export type FilePatchStep = { copy: number; length: number } | { bytes: Uint8Array };

/** The body of a patch: "QMP1", the step count, each step (kind, two numbers), then the new bytes. */
export function patchBody(steps: readonly FilePatchStep[]): Uint8Array {
	const head = 8 + 17 * steps.length;
	let size = head;
	for (const step of steps) if ('bytes' in step) size += step.bytes.byteLength;
	const body = new Uint8Array(size);
	const view = new DataView(body.buffer);
	body.set([0x51, 0x4d, 0x50, 0x31]);
	view.setUint32(4, steps.length, true);
	let at = 8;
	let literal = head;
	for (const step of steps) {
		const copy = 'copy' in step;
		view.setUint8(at, copy ? 0 : 1);
		view.setBigUint64(at + 1, BigInt(copy ? step.copy : 0), true);
		view.setBigUint64(at + 9, BigInt(copy ? step.length : step.bytes.byteLength), true);
		at += 17;
		if (!copy) {
			body.set(step.bytes, literal);
			literal += step.bytes.byteLength;
		}
	}
	return body;
}

/**
 * Replaces the file with one made of pieces of its version `base` and new bytes, atomically;
 * answers the new version, or null (nothing written) when the file on disk is no longer `base`.
 * With `from` the pieces are those of that file (at version `base`), and `path` is written whether
 * or not it exists.
 */
export async function patchFile(
	path: string,
	base: string,
	steps: readonly FilePatchStep[],
	from?: string
): Promise<string | null> {
	const query: Record<string, string> = from === undefined ? { base } : { base, from };
	const response = await byteRequest('patch_file', path, patchBody(steps), query);
	if (response.status === 409) return null;
	if (!response.ok) throw await response.text();
	return response.headers.get(fileVersionHeader) ?? '';
}

export async function rename(oldPath: string, newPath: string): Promise<void> {
	await invoke('plugin:fs|rename', { oldPath, newPath });
}

export async function remove(path: string, options: { recursive?: boolean } = {}): Promise<void> {
	await invoke('plugin:fs|remove', { path, ...options });
}

// Paths

export const appLocalDataDir = (): Promise<string> =>
	invoke('plugin:path|resolve_directory', { directory: appLocalDataDirectoryCode });

export const join = (...paths: string[]): Promise<string> => invoke('plugin:path|join', { paths });

export const dirname = (path: string): Promise<string> => invoke('plugin:path|dirname', { path });

// Dialogs, opener, shell, process

export interface SaveDialogOptions {
	title?: string;
	defaultPath?: string;
	filters?: { name: string; extensions: string[] }[];
}

/** The chosen path, or null when the user cancelled. */
export const saveDialog = (options: SaveDialogOptions = {}): Promise<string | null> =>
	invoke('plugin:dialog|save', { ...options });

/** Shows a folder (within the home folder) in the file manager. */
export async function openPath(path: string): Promise<void> {
	await invoke('plugin:opener|open_path', { path });
}

/** Opens an http, https, mailto or tel address with the system's handler. */
export async function openUrl(url: string): Promise<void> {
	await invoke('plugin:shell|open', { url });
}

/** Restarts the program; the answer never comes. */
export async function restart(): Promise<never> {
	await invoke('plugin:process|restart');
	return new Promise<never>(() => {});
}

/** Ends the program; the answer never comes. */
export async function exit(code?: number): Promise<never> {
	await invoke('plugin:process|exit', code === undefined ? {} : { code });
	return new Promise<never>(() => {});
}

// Asset URLs

/**
 * The URL under which the page loads a local file: the whole absolute path percent-encoded once
 * ("/" and "%" included), which the host decodes exactly once.
 */
export function toAssetUrl(path: string): string {
	return assetUrlBase + encodeURIComponent(path);
}
