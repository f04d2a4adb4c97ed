/**
 * "Save pack": the pack being made, written as a `.qmpack` file where the user chooses. The desktop
 * program asks with the shell's save dialog and writes through the shell; a browser uses its save
 * picker, else a download. The place is asked for before the pack is built, so the picker still
 * has the click that opened it and a cancel builds nothing.
 */
import * as shell from '$shell/shell-api';
import { isDesktopShell } from '$shell/shell-bridge';
import { toastStore } from '$shell/toasts/toast-store.svelte';
import { exportAssetPack } from '../pack-writer';
import { assetPackExtension, type MakerProjectContent } from '../pack-format';

/** The pack's file name without extension: the name in lower case, "-" for anything else; "asset-pack" at least. */
export function packFileBaseName(name: string): string {
	const base = String(name ?? '')
		.trim()
		.toLowerCase()
		.replace(/[^a-z0-9._-]/g, '-')
		.replace(/-+/g, '-')
		.replace(/^-/, '')
		.replace(/-$/, '');
	return base === '' ? 'asset-pack' : base;
}

/** Where a pack is written: `null` from `choose` means the user cancelled. */
export interface PackDestination {
	write(blob: Blob): Promise<void>;
	/** True when `write` only hands the file to the browser's downloads. */
	readonly download?: boolean;
}

export type ChoosePackDestination = (fileName: string) => Promise<PackDestination | null>;

interface SaveFilePickerWindow {
	showSaveFilePicker?(options: {
		suggestedName: string;
		types: { description: string; accept: Record<string, string[]> }[];
	}): Promise<FileSystemFileHandle>;
}

const isAbort = (error: unknown) =>
	typeof error === 'object' && error !== null && (error as { name?: unknown }).name === 'AbortError';

/** The shell's save dialog, then its file write. */
export const chooseDesktopDestination: ChoosePackDestination = async (fileName) => {
	const path = await shell.saveDialog({
		title: 'Save asset pack',
		defaultPath: fileName,
		filters: [{ name: 'Asset Pack', extensions: ['qmpack'] }]
	});
	if (!path) return null;
	// The dialog gives the name as typed: without the extension, the program could not open it again.
	const target = path.toLowerCase().endsWith(assetPackExtension) ? path : `${path}${assetPackExtension}`;
	return { write: async (blob) => shell.writeFile(target, new Uint8Array(await blob.arrayBuffer())) };
};

/** The browser's save picker, else a download. */
export const chooseBrowserDestination: ChoosePackDestination = async (fileName) => {
	const picker = (window as unknown as SaveFilePickerWindow).showSaveFilePicker;
	if (typeof picker === 'function') {
		let handle: FileSystemFileHandle;
		try {
			handle = await picker.call(window, {
				suggestedName: fileName,
				types: [{ description: 'Asset Pack', accept: { 'application/zip': ['.qmpack'] } }]
			});
		} catch (error) {
			if (isAbort(error)) return null;
			throw error;
		}
		return {
			write: async (blob) => {
				const writable = await handle.createWritable();
				await writable.write(blob);
				await writable.close();
			}
		};
	}
	return {
		download: true,
		write: async (blob) => {
			const url = URL.createObjectURL(blob);
			try {
				const link = document.createElement('a');
				link.href = url;
				link.download = fileName;
				link.style.display = 'none';
				document.body.append(link);
				link.click();
				link.remove();
			} finally {
				// The download has taken the blob by the time the click returned.
				setTimeout(() => URL.revokeObjectURL(url), 0);
			}
		}
	};
};

export const choosePackDestination: ChoosePackDestination = (fileName) =>
	isDesktopShell() ? chooseDesktopDestination(fileName) : chooseBrowserDestination(fileName);

export type PackSaveOutcome = 'saved' | 'downloaded' | 'cancelled' | 'failed' | 'busy';

let saving = false;

/** Whether a "Save pack" is running. */
export function isSavingPack(): boolean {
	return saving;
}

/**
 * Writes the project as "<base>.qmpack" and says how it went in a toast. "Pack exported." only
 * when the file was written (a download only says it was started); a cancel says nothing. One at a
 * time: a second call while one runs does nothing.
 */
export async function saveAssetPackToFile(
	project: MakerProjectContent,
	choose: ChoosePackDestination = choosePackDestination
): Promise<PackSaveOutcome> {
	if (saving) return 'busy';
	saving = true;
	try {
		const fileName = `${packFileBaseName(project.meta?.name ?? '')}.qmpack`;
		const destination = await choose(fileName);
		if (!destination) return 'cancelled';
		const { blob, warnings } = await exportAssetPack(project);
		await destination.write(blob);
		const count = warnings.length;
		if (destination.download) {
			const skipped = count > 0 ? ` ${count} warning(s): missing files were skipped.` : '';
			toastStore.add({ message: `Download of ${fileName} started.${skipped}` });
			return 'downloaded';
		}
		toastStore.add({
			message: count > 0 ? `Exported with ${count} warning(s). Missing files were skipped.` : 'Pack exported.'
		});
		return 'saved';
	} catch (error) {
		console.error('[asset-packs] Could not save the pack:', error);
		toastStore.add({ message: `Export failed: ${error instanceof Error ? error.message : String(error)}` });
		return 'failed';
	} finally {
		saving = false;
	}
}
