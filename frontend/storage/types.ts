/** What the active storage back-end can do; pages read it to show or enable features. */
export interface StorageCapabilities {
	/** "native" for the desktop back-end, "web" for the browser back-end. */
	runtime: 'native' | 'web';
	/** Projects can be created and saved. */
	canPersist: boolean;
	/** Reserved; false everywhere. */
	canOpenFolder: boolean;
	/** Folders can be shown in the operating system's file manager. */
	canOpenPath: boolean;
	/** Plug-in files can be added and reloaded. */
	canPluginFolderOps: boolean;
	/** A project's folder follows its story name. */
	canRenameProjectDirectory: boolean;
}

export interface ProjectDirectoryEntry {
	/** The folder's own name. */
	folderName: string;
	/** Desktop: the absolute path; browser: the root folder's name, "/" and the folder name. */
	fullPath: string;
}

/** Asset bytes, or a blob or file whose bytes are read first. */
export type AssetData = Uint8Array | ArrayBuffer | Blob;

export type StorageBackendId = 'native' | 'web-fsa' | 'web-unsupported';

/**
 * The one interface to project files. A "folder" is a project folder name (one path segment);
 * a "name" or "reference" is a file name inside `assets/` or `plugins/`.
 */
export interface StorageBackend {
	readonly id: StorageBackendId;
	getCapabilities(): StorageCapabilities;
	getRootDir(): Promise<string>;
	getProjectDir(folder: string): Promise<string>;
	getAssetsDir(folder: string): Promise<string>;
	getPluginsDir(folder: string): Promise<string>;
	listProjectDirectories(): Promise<ProjectDirectoryEntry[]>;
	/**
	 * The parsed `story.json` as written (any schema version), or null when the project or the file
	 * is missing. A file that is there but cannot be read or is not JSON throws `StoryFileError`.
	 */
	readStoryData(folder: string): Promise<unknown>;
	writeStoryData(folder: string, story: unknown): Promise<void>;
	/** Work ahead of the story's first save (serialising it in small steps), done in the background. */
	prepareStoryWrite?(folder: string, story: unknown): Promise<void>;
	backupStoryData(folder: string, schemaVersion: number): Promise<void>;
	renameProjectDirectory(oldFolder: string, newFolder: string): Promise<void>;
	projectExists(folder: string): Promise<boolean>;
	deleteProjectDirectory(folder: string): Promise<void>;
	listAssets(folder: string): Promise<string[]>;
	getAssetUrl(folder: string, reference: string): Promise<string | null>;
	readAssetBinary(folder: string, reference: string): Promise<Uint8Array | null>;
	writeAsset(folder: string, name: string, data: AssetData): Promise<void>;
	deleteAsset(folder: string, name: string): Promise<void>;
	listPluginFiles(folder: string, suffix: string): Promise<string[]>;
	readPluginSource(folder: string, name: string): Promise<string | null>;
	writePluginFile(folder: string, name: string, bytes: AssetData): Promise<void>;
	openPath(path: string): Promise<void>;
	hasProjectsRoot(): Promise<boolean>;
	chooseProjectsRoot(): Promise<boolean>;
}
