/**
 * Project storage on real folders, through the desktop shell's file-system, path and opener calls.
 * The projects root is "projects" in the application-local-data folder.
 */
import * as shell from '$shell/shell-api';
import {
	assetsDirName,
	checkFileName,
	checkFolderName,
	isValidFolderName,
	joinPath,
	parseStoryText,
	pluginsDirName,
	projectsDirName,
	relativeSegments,
	storyBackupFileName,
	StoryFileError,
	storyFileName,
	storyReadError,
	toBytes
} from './layout';
import { prepareStoryBytes, storyBytes } from './story-bytes';
import { StoryFileWriter } from './story-file-writer';
import type { AssetData, ProjectDirectoryEntry, StorageBackend, StorageCapabilities } from './types';

/** A project's own folder that is a link to another place: it is not followed. */
export class LinkedProjectFolderError extends Error {
	constructor(name: string) {
		super(`The project's "${name}" folder is a link to another place: QM Maker does not follow it.`);
		this.name = 'LinkedProjectFolderError';
	}
}

export const desktopCapabilities: StorageCapabilities = Object.freeze({
	runtime: 'native',
	canPersist: true,
	canOpenFolder: false,
	canOpenPath: true,
	canPluginFolderOps: true,
	canRenameProjectDirectory: true
});

export class DesktopStorageBackend implements StorageBackend {
	readonly id = 'native' as const;

	private rootPath: Promise<string> | null = null;
	private readonly knownDirs = new Set<string>();
	private readonly creating = new Map<string, Promise<void>>();
	private readonly storyFiles = new StoryFileWriter();
	/** Folders inside projects found to be real folders, not links (kept like `knownDirs`). */
	private readonly realDirs = new Set<string>();

	getCapabilities(): StorageCapabilities {
		return desktopCapabilities;
	}

	/** Resolved once; a failure is kept too, so every later use fails the same way. */
	getProjectsRootPath(): Promise<string> {
		this.rootPath ??= shell.appLocalDataDir().then((dir) => joinPath(dir, projectsDirName));
		return this.rootPath;
	}

	/** Makes the folder once per page life; concurrent callers share one creation. */
	ensureDirectory(path: string): Promise<void> {
		if (this.knownDirs.has(path)) return Promise.resolve();
		const pending = this.creating.get(path);
		if (pending) return pending;
		const creation = (async () => {
			if (!(await shell.exists(path))) await shell.mkdir(path, { recursive: true });
			this.knownDirs.add(path);
		})();
		this.creating.set(path, creation);
		const forget = () => void this.creating.delete(path);
		creation.then(forget, forget);
		return creation;
	}

	/** Forgets every known folder at or below the path (it was renamed or removed). */
	private forgetDirs(path: string): void {
		for (const set of [this.knownDirs, this.realDirs])
			for (const dir of set) if (dir === path || dir.startsWith(path + '/')) set.delete(dir);
	}

	/**
	 * Refuses a project's own sub-folder, or a folder inside it, that is a link: a project comes
	 * from anyone, and its `assets/` and `plugins/` are never followed out of it. Checks `base`
	 * joined with each leading segment; a folder that does not exist yet is fine (it is made real).
	 */
	private async refuseLinkedFolders(project: string, segments: string[]): Promise<void> {
		let path = project;
		for (const segment of segments) {
			path = joinPath(path, segment);
			if (this.realDirs.has(path)) continue;
			if (!(await shell.exists(path))) return;
			const info = await shell.stat(path);
			if (info.isSymlink) throw new LinkedProjectFolderError(segments[0]);
			if (info.isDirectory) this.realDirs.add(path);
		}
	}

	/** The entry at a path without following a link, or null when nothing is there. */
	private async entryAt(path: string): Promise<shell.FileInfo | null> {
		try {
			return await shell.stat(path);
		} catch (error) {
			if (!(await shell.exists(path).catch(() => true))) return null;
			throw error;
		}
	}

	/** A file of a project's sub-folder to read: null when it is missing or a link (never followed). */
	private async readableFile(folder: string, subDir: string, name: string): Promise<string | null> {
		const segments = checkFileName(name);
		const project = await this.projectPath(folder);
		await this.refuseLinkedFolders(project, [subDir, ...segments.slice(0, -1)]);
		const path = joinPath(project, subDir, ...segments);
		const entry = await this.entryAt(path);
		if (!entry) return null;
		if (entry.isSymlink) {
			console.warn(`[storage] Not following the link ${subDir}/${name} of project "${folder}".`);
			return null;
		}
		return path;
	}

	private async projectPath(folder: string): Promise<string> {
		return joinPath(await this.getProjectsRootPath(), checkFolderName(folder));
	}

	private async inProject(folder: string, ...segments: string[]): Promise<string> {
		return joinPath(await this.projectPath(folder), ...segments);
	}

	private async assetPath(folder: string, name: string): Promise<string> {
		return this.inProject(folder, assetsDirName, ...checkFileName(name));
	}

	/**
	 * Makes the parent folders of a file inside a project sub-folder (names may hold "/"), after
	 * refusing any of them that is a link.
	 */
	private async ensureParent(folder: string, subDirName: string, segments: string[]): Promise<string> {
		const project = await this.projectPath(folder);
		const subDir = joinPath(project, subDirName);
		await this.refuseLinkedFolders(project, [subDirName, ...segments.slice(0, -1)]);
		await this.ensureDirectory(subDir);
		if (segments.length > 1) await this.ensureDirectory(joinPath(subDir, ...segments.slice(0, -1)));
		return subDir;
	}

	async getRootDir(): Promise<string> {
		const root = await this.getProjectsRootPath();
		await this.ensureDirectory(root);
		return root;
	}

	async getProjectDir(folder: string): Promise<string> {
		const path = await this.projectPath(folder);
		await this.ensureDirectory(path);
		return path;
	}

	async getAssetsDir(folder: string): Promise<string> {
		return this.ensureParent(folder, assetsDirName, []);
	}

	async getPluginsDir(folder: string): Promise<string> {
		return this.ensureParent(folder, pluginsDirName, []);
	}

	async listProjectDirectories(): Promise<ProjectDirectoryEntry[]> {
		const root = await this.getProjectsRootPath();
		if (!(await shell.exists(root))) return [];
		const entries: ProjectDirectoryEntry[] = [];
		for (const entry of await shell.readDir(root)) {
			if (!entry.isDirectory || !entry.name) continue;
			entries.push({ folderName: entry.name, fullPath: joinPath(root, entry.name) });
		}
		return entries;
	}

	async readStoryData(folder: string): Promise<unknown> {
		if (!isValidFolderName(folder)) return null;
		let path = '';
		try {
			path = joinPath(await this.projectPath(folder), storyFileName);
			// Stories travel over the bridge's byte path: a large story as one text message costs
			// seconds on the desktop host, its bytes a fraction of that.
			const { bytes, version, text } = await shell.readFileVersion(path, { text: true, compressed: true });
			const story = parseStoryText(text);
			this.storyFiles.noteRead(path, version, bytes);
			return story;
		} catch (error) {
			// A missing file answers null quietly. Asking only after a failed read keeps a
			// listing of many projects at one bridge call per project.
			if (error instanceof StoryFileError) throw error;
			if (path && !(await shell.exists(path).catch(() => true))) return null;
			console.warn('Error reading story data:', error);
			// Without a path the projects root itself could not be found: no story to speak of.
			if (!path) return null;
			throw storyReadError(error);
		}
	}

	/**
	 * Serialises the story's maps a map per task, and takes the file as read for the one written
	 * when it holds exactly these bytes: the first save then sends only what changed too.
	 */
	async prepareStoryWrite(folder: string, story: unknown): Promise<void> {
		if (!isValidFolderName(folder)) return;
		await prepareStoryBytes(story);
		await this.storyFiles.adopt(joinPath(await this.projectPath(folder), storyFileName), storyBytes(story));
	}

	/** Serialises what changed since the last write (a map per task) and sends what changed. */
	async writeStoryData(folder: string, story: unknown): Promise<void> {
		const project = await this.projectPath(folder);
		await this.ensureDirectory(project);
		await prepareStoryBytes(story);
		await this.storyFiles.write(joinPath(project, storyFileName), storyBytes(story));
	}

	/**
	 * The project's story file and its version when it holds exactly the story as it is now (as
	 * this editor last saved or read it); else null.
	 */
	async savedStoryFile(folder: string, story: unknown): Promise<{ path: string; version: string } | null> {
		if (!isValidFolderName(folder)) return null;
		await prepareStoryBytes(story);
		const path = joinPath(await this.projectPath(folder), storyFileName);
		const version = await this.storyFiles.savedVersion(path, storyBytes(story));
		return version ? { path, version } : null;
	}

	/**
	 * Writes the story's bytes to `target` (outside the project): most of them copied by the host
	 * from the project's story file, when that holds them.
	 */
	async copyStoryData(folder: string, story: unknown, target: string): Promise<void> {
		await prepareStoryBytes(story);
		const bytes = storyBytes(story);
		if (!isValidFolderName(folder)) {
			await shell.writeFileVersion(target, bytes.pieces);
			return;
		}
		await this.storyFiles.copy(joinPath(await this.projectPath(folder), storyFileName), target, bytes);
	}

	async backupStoryData(folder: string, schemaVersion: number): Promise<void> {
		if (!Number.isInteger(schemaVersion) || schemaVersion < 0)
			throw new Error(`Invalid schema version ${String(schemaVersion)}.`);
		const project = await this.projectPath(folder);
		const source = joinPath(project, storyFileName);
		if (!(await shell.exists(source))) throw new Error(`Cannot back up missing ${storyFileName}.`);
		const bytes = await shell.readFile(source);
		await shell.writeFile(joinPath(project, storyBackupFileName(schemaVersion)), bytes);
	}

	async renameProjectDirectory(oldFolder: string, newFolder: string): Promise<void> {
		const from = await this.projectPath(oldFolder);
		const to = await this.projectPath(newFolder);
		if (!(await shell.exists(from))) throw new Error(`Directory "${oldFolder}" does not exist.`);
		await shell.rename(from, to);
		this.forgetDirs(from);
		this.forgetDirs(to);
		this.storyFiles.forget(from);
		this.storyFiles.forget(to);
	}

	async projectExists(folder: string): Promise<boolean> {
		if (!isValidFolderName(folder)) return false;
		return shell.exists(await this.projectPath(folder));
	}

	async deleteProjectDirectory(folder: string): Promise<void> {
		const project = await this.projectPath(folder);
		if (await shell.exists(project)) await shell.remove(project, { recursive: true });
		this.forgetDirs(project);
		this.storyFiles.forget(project);
	}

	async listAssets(folder: string): Promise<string[]> {
		try {
			const project = await this.projectPath(folder);
			await this.refuseLinkedFolders(project, [assetsDirName]);
			const dir = joinPath(project, assetsDirName);
			if (!(await shell.exists(dir))) return [];
			return (await shell.readDir(dir)).filter((e) => e.isFile && e.name).map((e) => e.name);
		} catch {
			return [];
		}
	}

	async getAssetUrl(folder: string, reference: string): Promise<string | null> {
		if (!isValidFolderName(folder) || !relativeSegments(reference)) return null;
		try {
			const path = await this.readableFile(folder, assetsDirName, reference);
			return path ? shell.toAssetUrl(path) : null;
		} catch (error) {
			console.warn('Error getting asset URL:', error);
			return null;
		}
	}

	async readAssetBinary(folder: string, reference: string): Promise<Uint8Array | null> {
		if (!isValidFolderName(folder) || !relativeSegments(reference)) return null;
		try {
			const path = await this.readableFile(folder, assetsDirName, reference);
			return path ? await shell.readFile(path) : null;
		} catch (error) {
			console.warn('Error reading asset binary:', error);
			return null;
		}
	}

	/**
	 * Where the asset file a reference names lies, for the host to read it itself: the path of a
	 * regular file reached without links, as `readAssetBinary` would read it, or null where that
	 * would answer null (no such file, a link, a linked folder).
	 */
	async assetFilePath(folder: string, reference: string): Promise<string | null> {
		if (!isValidFolderName(folder) || !relativeSegments(reference)) return null;
		try {
			const segments = checkFileName(reference);
			const project = await this.projectPath(folder);
			await this.refuseLinkedFolders(project, [assetsDirName, ...segments.slice(0, -1)]);
			const path = joinPath(project, assetsDirName, ...segments);
			const entry = await this.entryAt(path);
			return entry?.isFile && !entry.isSymlink ? path : null;
		} catch (error) {
			console.warn('Error finding asset file:', error);
			return null;
		}
	}

	/**
	 * `assetFilePath` of many references at once: the asset folder is listed once for the
	 * references of one segment; a reference of several segments is looked up on its own.
	 */
	async assetFilePaths(folder: string, references: string[]): Promise<(string | null)[]> {
		if (!isValidFolderName(folder)) return references.map(() => null);
		let listing: Map<string, shell.DirEntry> | null = null;
		const dir = await this.inProject(folder, assetsDirName);
		try {
			await this.refuseLinkedFolders(await this.projectPath(folder), [assetsDirName]);
			listing = new Map((await shell.readDir(dir)).map((entry) => [entry.name, entry]));
		} catch (error) {
			if (await shell.exists(dir).catch(() => true)) console.warn('Error listing asset files:', error);
			return references.map(() => null);
		}
		return Promise.all(
			references.map(async (reference) => {
				const segments = relativeSegments(reference);
				if (!segments) return null;
				if (segments.length > 1) return this.assetFilePath(folder, reference);
				const entry = listing?.get(segments[0]);
				return entry?.isFile && !entry.isSymlink ? joinPath(dir, segments[0]) : null;
			})
		);
	}

	/** The project's asset folder. */
	async assetFolderPath(folder: string): Promise<string> {
		return this.inProject(folder, assetsDirName);
	}

	async writeAsset(folder: string, name: string, data: AssetData): Promise<void> {
		const segments = checkFileName(name);
		const dir = await this.ensureParent(folder, assetsDirName, segments);
		await shell.writeFile(joinPath(dir, ...segments), await toBytes(data));
	}

	async deleteAsset(folder: string, name: string): Promise<void> {
		const segments = checkFileName(name);
		await this.refuseLinkedFolders(await this.projectPath(folder), [assetsDirName, ...segments.slice(0, -1)]);
		const path = await this.assetPath(folder, name);
		if (await shell.exists(path)) await shell.remove(path);
	}

	async listPluginFiles(folder: string, suffix: string): Promise<string[]> {
		if (!isValidFolderName(folder)) return [];
		const project = await this.projectPath(folder);
		await this.refuseLinkedFolders(project, [pluginsDirName]);
		const dir = joinPath(project, pluginsDirName);
		if (!(await shell.exists(dir))) return [];
		return (await shell.readDir(dir))
			.filter((entry) => entry.isFile && entry.name && entry.name.endsWith(suffix))
			.map((entry) => entry.name);
	}

	async readPluginSource(folder: string, name: string): Promise<string | null> {
		if (!isValidFolderName(folder) || !relativeSegments(name)) return null;
		const path = await this.readableFile(folder, pluginsDirName, name);
		return path ? shell.readTextFile(path) : null;
	}

	async writePluginFile(folder: string, name: string, bytes: AssetData): Promise<void> {
		const segments = checkFileName(name);
		const dir = await this.ensureParent(folder, pluginsDirName, segments);
		await shell.writeFile(joinPath(dir, ...segments), await toBytes(bytes));
	}

	async openPath(path: string): Promise<void> {
		await shell.openPath(path);
	}

	async hasProjectsRoot(): Promise<boolean> {
		return true;
	}

	async chooseProjectsRoot(): Promise<boolean> {
		return false;
	}
}
