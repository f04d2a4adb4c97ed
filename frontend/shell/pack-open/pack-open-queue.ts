/**
 * Asset packs the desktop host hands over (given on the command line, or by a second launch of the
 * program): each path is read through the shell, wrapped as a file and queued; the project
 * workspace takes them one at a time into the pack import dialog. Outside a project they wait,
 * and the user is told to open one.
 */
import { get, writable } from 'svelte/store';
import { assetPackExtension, assetPackMimeType } from '$asset-packs/pack-format';
import { formatByteSize, packReadLimits } from '$asset-packs/pack-limits';
import { shownLabel } from '$model/limits';
import { errorText, listen, readFile, stat, takePendingQmpackPaths } from '../shell-api';
import { isDesktopShell } from '../shell-bridge';
import { toastStore } from '../toasts/toast-store.svelte';

/** One handed-over pack waiting for the workspace. */
export interface PendingAssetPackImport {
	/** The pack's bytes, named after the path's last segment, typed "application/x-qmpack". */
	file: File;
	/** The path as the host handed it over, trimmed. */
	sourcePath: string;
}

export const qmpackOpenRequestEvent = 'qmpack-open-request';

export const packOpenMessages = {
	openAProject: 'Open a project to view and add asset pack assets.',
	couldNotOpen: (message: string) => `Could not open asset pack: ${message}`,
	tooLarge: (size: number, budget: number) =>
		`the file is ${formatByteSize(size)}, more than a pack can be (${formatByteSize(budget)})`,
	notAbsolute: (path: string) => `the path must be absolute: ${shownLabel(path)}`
} as const;

/** Room for an archive's own headers, per entry it may hold, besides what the entries unpack to. */
const headerBytesPerEntry = 1024;

/**
 * The largest file that can hold a pack the reader accepts: what all entries may unpack to, plus
 * room for the archive's headers. A larger file is refused before any of it is read.
 */
export function packFileBudget(): number {
	const limits = packReadLimits();
	return limits.maxUncompressedBytes + limits.maxEntries * headerBytesPerEntry;
}

/** Whether a path is absolute on some system: "/…", a drive ("C:\…", "C:/…") or a share ("\\…"). */
export function isAbsolutePath(path: string): boolean {
	return path.startsWith('/') || path.startsWith('\\\\') || /^[a-zA-Z]:[\\/]/.test(path);
}

/** The queue, oldest first. */
export const pendingQmpackImports = writable<PendingAssetPackImport[]>([]);

export function enqueueAssetPackImport(entry: PendingAssetPackImport): void {
	pendingQmpackImports.update((queue) => [...queue, entry]);
}

/** Removes and answers the oldest entry, or null when the queue is empty. */
export function takePendingAssetPackImport(): PendingAssetPackImport | null {
	const queue = get(pendingQmpackImports);
	if (queue.length === 0) return null;
	pendingQmpackImports.set(queue.slice(1));
	return queue[0];
}

/** The trimmed path when it names an asset pack (non-empty, ending ".qmpack" in any case), else null. */
export function acceptedPackPath(value: unknown): string | null {
	if (typeof value !== 'string') return null;
	const path = value.trim();
	return path !== '' && path.toLowerCase().endsWith(assetPackExtension) ? path : null;
}

/** The file name of a path: separators of either kind, its last segment. */
export function packFileName(path: string): string {
	const segments = path.replaceAll('\\', '/').trim().split('/');
	return segments[segments.length - 1];
}

/** True for "/editor/<folder>" and anything below it. */
export function isProjectRoute(pathname: string): boolean {
	return /^\/editor\/[^/]+(\/|$)/.test(pathname);
}

/** What handling a path needs; tests give their own. */
export interface PackOpenDeps {
	readBytes(path: string): Promise<Uint8Array>;
	/** The file's size in bytes, or null when it is not a plain file (a link is read as it is). */
	fileSize?(path: string): Promise<number | null>;
	pathname(): string;
	toast(message: string): void;
}

const liveDeps: PackOpenDeps = {
	readBytes: readFile,
	fileSize: async (path) => {
		const info = await stat(path);
		return info.isFile ? info.size : null;
	},
	pathname: () => window.location.pathname,
	toast: (message) => toastStore.add({ message })
};

/** Reads and queues one handed-over path; a failure is one toast and the path is dropped. */
export async function handlePackPath(value: unknown, deps: PackOpenDeps = liveDeps): Promise<void> {
	const path = acceptedPackPath(value);
	if (path === null) return;
	try {
		// The shell reads a file only whole: a file too large to be a pack is refused unread.
		const size = deps.fileSize ? await deps.fileSize(path) : null;
		const budget = packFileBudget();
		if (size !== null && size > budget) throw new Error(packOpenMessages.tooLarge(size, budget));
		const bytes = await deps.readBytes(path);
		const file = new File([bytes as Uint8Array<ArrayBuffer>], packFileName(path), {
			type: assetPackMimeType
		});
		enqueueAssetPackImport({ file, sourcePath: path });
		if (!isProjectRoute(deps.pathname())) deps.toast(packOpenMessages.openAProject);
	} catch (error) {
		console.warn('[asset-packs] could not open a handed-over pack', path, error);
		// A relative path means nothing to this program (it was given in another folder).
		const reason = isAbsolutePath(path) ? errorText(error) : packOpenMessages.notAbsolute(path);
		deps.toast(packOpenMessages.couldNotOpen(reason));
	}
}

/** Handles a list of paths one after the other; anything but a list is ignored. */
export async function handlePackPathList(payload: unknown, deps: PackOpenDeps = liveDeps): Promise<void> {
	if (!Array.isArray(payload)) return;
	for (const value of [...payload]) await handlePackPath(value, deps);
}

export interface PackListenerDeps extends PackOpenDeps {
	inShell(): boolean;
	listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
	takePending(): Promise<unknown>;
}

const liveListenerDeps: PackListenerDeps = {
	...liveDeps,
	inShell: isDesktopShell,
	listen: (event, handler) => listen(event, handler),
	takePending: takePendingQmpackPaths
};

let started = false;

/**
 * Starts receiving handed-over packs, once per page and only inside the desktop shell: subscribes
 * to "qmpack-open-request" first and only then takes the start-up paths, so a hand-over that
 * arrives in between comes as an event and none is lost.
 */
export async function initAssetPackOpenListener(deps: PackListenerDeps = liveListenerDeps): Promise<void> {
	if (started || !deps.inShell()) return;
	started = true;
	await deps.listen(qmpackOpenRequestEvent, (payload) => void handlePackPathList(payload, deps));
	await handlePackPathList(await deps.takePending(), deps);
}

/** Forgets the start and empties the queue (tests). */
export function resetAssetPackOpenListener(): void {
	started = false;
	pendingQmpackImports.set([]);
}
