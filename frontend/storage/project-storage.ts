/**
 * The storage facade: every read and write of project files goes through `ProjectStorage`, which
 * forwards to the back-end chosen once per page (the desktop shell's folders, or a folder the
 * user picks in a plain browser).
 */
import { readable, type Readable } from 'svelte/store';
import { setStoryBackupWriter } from '$model/migrations';
import { isDesktopShell } from '$shell/shell-bridge';
import { DesktopStorageBackend } from './desktop-backend';
import { pluginFileSuffix, stampStoryVersion } from './layout';
import { prepareStoryBytes } from './story-bytes';
import type { AssetData, ProjectDirectoryEntry, StorageBackend, StorageCapabilities } from './types';
import { WebStorageBackend } from './web-backend';

let activeBackend: StorageBackend | null = null;

/** The active back-end: chosen on the first call, the same one for the rest of the page's life. */
export function getStorageBackend(): StorageBackend {
	activeBackend ??= isDesktopShell() ? new DesktopStorageBackend() : new WebStorageBackend();
	return activeBackend;
}

export function getStorageCapabilities(): StorageCapabilities {
	return getStorageBackend().getCapabilities();
}

export { stampStoryVersion, StoryFileError } from './layout';

export interface ProjectStorageApi {
	getRootDir(): Promise<string>;
	getProjectDir(folder: string): Promise<string>;
	getPluginsDir(folder: string): Promise<string>;
	listProjectDirectories(): Promise<ProjectDirectoryEntry[]>;
	/**
	 * The parsed `story.json` as written (any schema version), or null when the project or the file
	 * is missing. A file that is there but cannot be read or is not JSON throws `StoryFileError`.
	 */
	readStoryData(folder: string): Promise<unknown>;
	/** Writes the story stamped with the editor and schema versions; one project's writes run in order. */
	writeStoryData(folder: string, story: unknown): Promise<void>;
	/**
	 * Does ahead of the story's first save what can be done (serialising its maps, a map per
	 * task), so that save is quick; meant for the background after a story is opened.
	 */
	prepareStoryWrite(folder: string, story: unknown): Promise<void>;
	backupStoryData(folder: string, schemaVersion: number): Promise<void>;
	listAssets(folder: string): Promise<string[]>;
	getAssetUrl(folder: string, reference: string): Promise<string | null>;
	readAssetBinary(folder: string, reference: string): Promise<Uint8Array | null>;
	writeAsset(folder: string, name: string, data: AssetData): Promise<void>;
	renameProjectDirectory(oldFolder: string, newFolder: string): Promise<void>;
	projectExists(folder: string): Promise<boolean>;
	deleteProjectDirectory(folder: string): Promise<void>;
	/** Plug-in module files (".qm-maker.js") of the project. */
	listProjectPluginFiles(folder: string): Promise<string[]>;
	readProjectPluginSource(folder: string, name: string): Promise<string | null>;
	writeProjectPluginFile(folder: string, name: string, bytes: AssetData): Promise<void>;
	openPath(path: string): Promise<void>;
	hasProjectsRoot(): Promise<boolean>;
	chooseProjectsRoot(): Promise<boolean>;
}

/**
 * The facade over one back-end. Writes and backups of one project's `story.json` queue behind each
 * other, so an older, slower save never lands after a newer one.
 */
export function createProjectStorage(backend: () => StorageBackend): ProjectStorageApi {
	const storyQueues = new Map<string, Promise<unknown>>();

	function queued<T>(folder: string, work: () => Promise<T>): Promise<T> {
		const previous = storyQueues.get(folder) ?? Promise.resolve();
		const next = previous.then(work, work);
		const settled = next.then(
			() => undefined,
			() => undefined
		);
		storyQueues.set(folder, settled);
		settled.then(() => {
			if (storyQueues.get(folder) === settled) storyQueues.delete(folder);
		});
		return next;
	}

	return {
		getRootDir: () => backend().getRootDir(),
		getProjectDir: (folder) => backend().getProjectDir(folder),
		getPluginsDir: (folder) => backend().getPluginsDir(folder),
		listProjectDirectories: () => backend().listProjectDirectories(),
		readStoryData: (folder) => backend().readStoryData(folder),
		writeStoryData: (folder, story) => {
			const stamped = stampStoryVersion(story);
			return queued(folder, () => backend().writeStoryData(folder, stamped));
		},
		prepareStoryWrite: async (folder, story) => {
			const active = backend();
			if (active.prepareStoryWrite) await active.prepareStoryWrite(folder, story);
			else await prepareStoryBytes(story);
		},
		backupStoryData: (folder, schemaVersion) =>
			queued(folder, () => backend().backupStoryData(folder, schemaVersion)),
		listAssets: (folder) => backend().listAssets(folder),
		getAssetUrl: (folder, reference) => backend().getAssetUrl(folder, reference),
		readAssetBinary: (folder, reference) => backend().readAssetBinary(folder, reference),
		writeAsset: (folder, name, data) => backend().writeAsset(folder, name, data),
		renameProjectDirectory: (oldFolder, newFolder) => backend().renameProjectDirectory(oldFolder, newFolder),
		projectExists: (folder) => backend().projectExists(folder),
		deleteProjectDirectory: (folder) => backend().deleteProjectDirectory(folder),
		listProjectPluginFiles: (folder) => backend().listPluginFiles(folder, pluginFileSuffix),
		readProjectPluginSource: (folder, name) => backend().readPluginSource(folder, name),
		writeProjectPluginFile: (folder, name, bytes) => backend().writePluginFile(folder, name, bytes),
		openPath: (path) => backend().openPath(path),
		hasProjectsRoot: () => backend().hasProjectsRoot(),
		chooseProjectsRoot: () => backend().chooseProjectsRoot()
	};
}

export const ProjectStorage: ProjectStorageApi = createProjectStorage(getStorageBackend);

/** The active back-end's capabilities, taken once when this module loads. */
export const storageCapabilities: Readable<StorageCapabilities> = readable(getStorageCapabilities());

// A story migration copies the old `story.json` aside through the facade before its first step.
setStoryBackupWriter((folder, schemaVersion) => ProjectStorage.backupStoryData(folder, schemaVersion));
