/**
 * The front end's side of self-update: the stores the update modal shows, the check, the
 * install with its download progress, and the automatic-update setting.
 */
import { writable, get } from 'svelte/store';
import { getShellBridge, isDesktopShell } from '../shell-bridge';

export interface UpdateDownloadProgress {
	downloadedBytes: number;
	/** Null when the download size is not given. */
	totalBytes: number | null;
}

export type UpdateDownloadEvent =
	| { event: 'Started'; data: { contentLength?: number } }
	| { event: 'Progress'; data: { chunkLength: number } }
	| { event: string; data?: unknown };

/** An update the shell's updater found: downloads, verifies and installs, reporting progress. */
export interface AvailableUpdate {
	version?: string;
	downloadAndInstall(onEvent: (event: UpdateDownloadEvent) => void): Promise<void>;
	/** Stops a running download and install; its `downloadAndInstall` then rejects. */
	cancel?(): Promise<void>;
}

export const autoUpdatesStorageKey = 'autoUpdatesEnabled';
export const installOnNextLaunchStorageKey = 'installUpdateOnNextLaunch';

export const autoUpdatePreference = writable(true);
export const showUpdateAvailableModal = writable(false);
export const isInstallingUpdate = writable(false);
export const updateDownloadProgressPercent = writable<number | null>(null);
export const updateDownloadProgressBytes = writable<UpdateDownloadProgress | null>(null);
export const pendingUpdate = writable<AvailableUpdate | null>(null);
/** Why the last install failed, in one line for the modal; null while none failed. */
export const updateInstallError = writable<string | null>(null);

/** Asks whether an update is available: an update object, or null for none. */
export type UpdateQuery = () => Promise<AvailableUpdate | null>;

/** The event the shell's updater reports download progress with. */
export const updaterDownloadEvent = 'updater-download';

function isDownloadEvent(payload: unknown): payload is UpdateDownloadEvent {
	return (
		typeof payload === 'object' &&
		payload !== null &&
		typeof (payload as { event?: unknown }).event === 'string'
	);
}

/**
 * Asks the desktop shell's updater, while automatic updates are enabled. The host answers null
 * unless its build asks an update service (the default build asks none, so no request leaves
 * the program); outside the shell the answer is null too.
 */
export const shellUpdateQuery: UpdateQuery = async () => {
	const bridge = getShellBridge();
	if (!bridge || !get(autoUpdatePreference)) return null;
	const found = await bridge.invoke('plugin:updater|check');
	if (typeof found !== 'object' || found === null) return null;
	const version = (found as { version?: unknown }).version;
	return {
		version: typeof version === 'string' ? version : undefined,
		async downloadAndInstall(onEvent) {
			const stop = await bridge.listen(updaterDownloadEvent, (payload) => {
				if (isDownloadEvent(payload)) onEvent(payload);
			});
			try {
				await bridge.invoke('plugin:updater|download_and_install');
			} finally {
				stop();
			}
		},
		async cancel() {
			await bridge.invoke('plugin:updater|cancel');
		}
	};
};

let updateQuery: UpdateQuery = shellUpdateQuery;

/** Replaces the update query (tests); null restores the shell's. */
export function setUpdateQuery(query: UpdateQuery | null): void {
	updateQuery = query ?? shellUpdateQuery;
}

export function findAvailableUpdate(): Promise<AvailableUpdate | null> {
	return updateQuery();
}

function writeFlag(key: string, value: boolean): void {
	if (typeof window === 'undefined') return;
	try {
		window.localStorage.setItem(key, value ? 'true' : 'false');
	} catch (error) {
		console.warn(`[updates] could not store "${key}":`, error);
	}
}

/** True when an update was found and the modal opened. Outside the desktop shell: false. */
export async function checkForUpdates(): Promise<boolean> {
	if (!isDesktopShell()) return false;
	try {
		const update = await findAvailableUpdate();
		if (update) {
			pendingUpdate.set(update);
			updateInstallError.set(null);
			showUpdateAvailableModal.set(true);
			return true;
		}
		writeFlag(installOnNextLaunchStorageKey, false);
		return false;
	} catch (error) {
		console.error('Failed to check for updates:', error);
		writeFlag(installOnNextLaunchStorageKey, false);
		return false;
	}
}

/** Restarts the editor through the shell (the installer has replaced it by then). */
export type RestartEditor = () => Promise<void>;

const restartThroughShell: RestartEditor = async () => {
	const bridge = getShellBridge();
	if (!bridge) throw new Error('The desktop shell is not available.');
	await bridge.invoke('plugin:process|restart');
};

/** The text of a failure: the shell rejects with its error text, anything else with an error. */
function failureText(error: unknown): string {
	if (typeof error === 'string') return error;
	if (error instanceof Error) return error.message;
	return String(error);
}

/** A restart that failed after the update was installed: the new version is in place. */
class RestartFailed extends Error {}

/** The user asked to cancel the running install. */
let cancelRequested = false;

async function installUpdate(update: AvailableUpdate, restart: RestartEditor): Promise<void> {
	isInstallingUpdate.set(true);
	updateInstallError.set(null);
	cancelRequested = false;
	updateDownloadProgressPercent.set(null);
	updateDownloadProgressBytes.set(null);
	let downloaded = 0;
	let total: number | null = null;
	try {
		await update.downloadAndInstall((event) => {
			if (event.event === 'Started') {
				const length = (event.data as { contentLength?: unknown } | undefined)?.contentLength;
				downloaded = 0;
				total = typeof length === 'number' ? length : null;
				updateDownloadProgressPercent.set(total !== null && total > 0 ? 0 : null);
				updateDownloadProgressBytes.set({ downloadedBytes: 0, totalBytes: total });
			} else if (event.event === 'Progress') {
				const chunk = Number((event.data as { chunkLength?: unknown } | undefined)?.chunkLength) || 0;
				downloaded += chunk;
				if (total !== null && total > 0) {
					downloaded = Math.min(downloaded, total);
					const percent = Math.round((downloaded / total) * 100);
					updateDownloadProgressPercent.set(Math.min(100, Math.max(0, percent)));
				}
				updateDownloadProgressBytes.set({ downloadedBytes: downloaded, totalBytes: total });
			} else {
				if (total !== null && total > 0) {
					downloaded = total;
					updateDownloadProgressPercent.set(100);
				}
				updateDownloadProgressBytes.set({ downloadedBytes: downloaded, totalBytes: total });
			}
		});
		writeFlag(installOnNextLaunchStorageKey, false);
		try {
			await restart();
		} catch (error) {
			throw new RestartFailed(failureText(error));
		}
	} finally {
		isInstallingUpdate.set(false);
		updateDownloadProgressPercent.set(null);
		updateDownloadProgressBytes.set(null);
	}
}

/**
 * Installs the update found by the last check, if any. A failure is logged and its reason kept in
 * `updateInstallError`, which the modal shows in one line.
 */
export async function installPendingUpdate(restart: RestartEditor = restartThroughShell): Promise<void> {
	const update = get(pendingUpdate);
	if (!update) return;
	try {
		await installUpdate(update, restart);
	} catch (error) {
		console.error('Failed to install update:', error);
		updateInstallError.set(
			cancelRequested
				? 'The update was cancelled.'
				: error instanceof RestartFailed
					? `The update is installed, but QM Maker could not restart: ${error.message}. Start it again to use the new version.`
					: `The update was not installed: ${failureText(error)}`
		);
	}
}

/** Stops the running download and install; the modal then says it was cancelled. */
export async function cancelUpdateInstall(): Promise<void> {
	const update = get(pendingUpdate);
	if (!update?.cancel || !get(isInstallingUpdate)) return;
	cancelRequested = true;
	try {
		await update.cancel();
	} catch (error) {
		console.error('[updates] could not cancel the update:', error);
	}
}

export function deferUpdateToNextLaunch(): void {
	writeFlag(installOnNextLaunchStorageKey, true);
	showUpdateAvailableModal.set(false);
}

export function dismissUpdateModal(): void {
	showUpdateAvailableModal.set(false);
	updateInstallError.set(null);
}

export function setAutoUpdatesEnabled(value: boolean): void {
	autoUpdatePreference.set(value);
	writeFlag(autoUpdatesStorageKey, value);
}

let started = false;

/**
 * Start-up hook of the root layout. In the desktop shell it honours a stored "autoUpdatesEnabled"
 * of "false" and, while automatic updates are enabled, runs one check in the background (the
 * host answers "no update" unless its build asks an update service). Once per page.
 */
export function initUpdates(): void {
	if (started) return;
	started = true;
	if (!isDesktopShell()) return;
	try {
		if (window.localStorage.getItem(autoUpdatesStorageKey) === 'false') autoUpdatePreference.set(false);
	} catch (error) {
		console.warn('[updates] could not read the automatic-update setting:', error);
	}
	if (get(autoUpdatePreference)) void checkForUpdates();
}

/** Lets a test start the module again. */
export function resetUpdatesStarted(): void {
	started = false;
}

export function updatesStarted(): boolean {
	return started;
}
