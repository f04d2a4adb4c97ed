/**
 * The settings page's work on the project folder itself: renaming it after the story's name,
 * opening it, deleting it. Each holds the autosave back while it runs, so no save lands in a folder
 * that has just moved or gone (a late write would make the old folder again).
 */
import { ProjectStorage } from '$storage/project-storage';
import { activeProjectFolder, renameProject } from '../hub/catalog';
import { toastStore } from '../toasts/toast-store.svelte';
import type { Autosave } from '../workspace/autosave';

export interface FolderWorkDeps {
	autosave: () => Autosave | null;
	/** A full page load of an address (the workspace loads again from the new folder). */
	reload: (path: string) => void;
	/** A navigation inside the editor. */
	navigate: (path: string) => void;
}

function reason(error: unknown): string {
	return error instanceof Error ? error.message : String(error);
}

export function settingsPath(folder: string): string {
	return `/editor/${encodeURIComponent(folder)}/settings`;
}

/**
 * Gives the folder the slug of the story's new name. Answers the folder the project lives in
 * afterwards; when it moved, the page loads afresh at the new folder's settings.
 */
export async function renameProjectFolder(
	folder: string,
	storyName: string,
	deps: FolderWorkDeps
): Promise<string> {
	const autosave = deps.autosave();
	// The name change itself is written into the old folder first, and nothing after it.
	await autosave?.pause();
	let result = folder;
	try {
		result = await renameProject(folder, storyName);
	} catch (error) {
		console.error('Failed to rename project folder:', error);
		toastStore.add({ message: `Could not rename the project folder: ${reason(error)}` });
	}
	autosave?.resume(result);
	if (result === folder) return folder;
	// Edits made while the folder moved go into the new one before the page leaves.
	await autosave?.flush();
	activeProjectFolder.set(result);
	deps.reload(settingsPath(result));
	return result;
}

/** Deletes the project's folder and leaves for the hub, also when the deletion failed. */
export async function deleteProject(folder: string, deps: FolderWorkDeps): Promise<void> {
	const autosave = deps.autosave();
	await autosave?.pause();
	try {
		await ProjectStorage.deleteProjectDirectory(folder);
		// The project is gone: nothing may write its folder again.
		await autosave?.halt();
	} catch (error) {
		console.error('Failed to delete project:', error);
		toastStore.add({ message: `Could not delete the project: ${reason(error)}` });
		autosave?.resume();
	}
	deps.navigate('/editor');
}

/** Opens the project folder in the system's file manager (the desktop makes it when missing). */
export async function openProjectFolder(folder: string): Promise<void> {
	try {
		await ProjectStorage.openPath(await ProjectStorage.getProjectDir(folder));
	} catch (error) {
		console.error('Failed to open project folder:', error);
		toastStore.add({ message: `Could not open the project folder: ${reason(error)}` });
	}
}
