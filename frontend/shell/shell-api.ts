/**
 * Typed calls into the desktop shell, over the page bridge (`shell-bridge.ts`).
 *
 * Every call rejects the way the shell does: with the shell's error text (a string), so a caller
 * can show it as it stands. Outside the desktop shell every call rejects with
 * `shellUnavailableText`. File contents travel over the application scheme's private byte path
 * (`GET qm://localhost/__bridge/read_file?path=…`, `POST …/write_file?path=…`) because typed
 * arrays do not survive the bridge's messages. The contract is docs/shell-bridge.md.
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

/** The byte path's address of one operation on one file. */
export function byteUrl(operation: 'read_file' | 'write_file', path: string): string {
	return `${bridgeByteBaseUrl}${operation}?path=${encodeURIComponent(path)}`;
}

async function byteCall(
	operation: 'read_file' | 'write_file',
	path: string,
	body?: Uint8Array
): Promise<Response> {
	if (!getShellBridge()) throw shellUnavailableText;
	let response: Response;
	try {
		response = await bridgeFetch(
			byteUrl(operation, path),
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
	if (!response.ok) throw await response.text();
	return response;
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
	const response = await byteCall('read_file', path);
	return new Uint8Array(await response.arrayBuffer());
}

/** Creates or replaces the file at once (the shell writes atomically). */
export async function writeFile(path: string, data: Uint8Array): Promise<void> {
	await byteCall('write_file', path, data);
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
