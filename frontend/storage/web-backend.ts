/**
 * Project storage in a plain browser: the user picks a folder once with the directory picker
 * (File System Access API); it plays the projects root, with the same project layout as on the
 * desktop. Handles and grants are kept across visits in IndexedDB. Without the API, readers find
 * nothing and writers fail.
 */
import {
	assetsDirName,
	isValidFolderName,
	InvalidStorageNameError,
	pluginsDirName,
	storyBackupFileName,
	parseStoryText,
	StoryFileError,
	storyFileName,
	storyReadError,
	toBytes
} from './layout';
import { prepareStoryBytes, storyBytes } from './story-bytes';
import type { AssetData, ProjectDirectoryEntry, StorageBackend, StorageCapabilities } from './types';
import * as db from './web-db';

type PermissionMode = 'read' | 'readwrite';

interface ResolveOptions {
	create: boolean;
	mode: PermissionMode;
	requestPermission: boolean;
}

/** Handle members of the File System Access API that the DOM typings may lack. */
interface PermissionHandle {
	queryPermission?: (descriptor: { mode: PermissionMode }) => Promise<PermissionState>;
	requestPermission?: (descriptor: { mode: PermissionMode }) => Promise<PermissionState>;
}
type IterableDirectory = FileSystemDirectoryHandle & {
	entries?: () => AsyncIterableIterator<[string, FileSystemHandle]>;
};
type PickerWindow = Window & {
	showDirectoryPicker?: (options?: { mode?: PermissionMode }) => Promise<FileSystemDirectoryHandle>;
};

export function isFileSystemAccessAvailable(): boolean {
	return (
		typeof window !== 'undefined' &&
		typeof (window as PickerWindow).showDirectoryPicker === 'function' &&
		typeof indexedDB !== 'undefined'
	);
}

/** The reference names a file outside the project ("blob:", "data:", "http(s)://", "file://"). */
export function isExternalAssetUrl(reference: string): boolean {
	return /^(blob:|data:|https?:\/\/|file:\/\/)/i.test(reference);
}

/** The path segments of an asset reference inside `assets/`, or null when it names none. */
export function parseAssetPath(reference: string): string[] | null {
	const trimmed = reference.trim();
	if (!trimmed || isExternalAssetUrl(trimmed)) return null;
	const cut = trimmed.search(/[?#]/);
	const path = cut >= 0 ? trimmed.slice(0, cut) : trimmed;
	const segments = path
		.split(/[/\\]+/)
		.map((segment) => segment.trim())
		.filter(Boolean);
	if (!segments.length) return null;
	if (segments[0].toLowerCase() === assetsDirName) segments.shift();
	if (!segments.length || segments.some((segment) => segment === '.' || segment === '..')) return null;
	return segments;
}

const isDomError = (error: unknown, name: string) =>
	typeof error === 'object' && error !== null && (error as { name?: unknown }).name === name;

/** A name the API itself refuses (TypeError) or a missing entry: readers answer "missing". */
const isMissing = (error: unknown) => isDomError(error, 'NotFoundError') || error instanceof TypeError;

const unsupportedText = (words: string) =>
	`${words} is not available because this browser does not support File System Access API.`;

export const projectFolderAccessText = 'Could not access the selected project folder in browser mode.';

export async function ensureHandlePermission(
	handle: unknown,
	mode: PermissionMode,
	request: boolean
): Promise<boolean> {
	const target = handle as PermissionHandle | null;
	if (typeof target?.queryPermission !== 'function' || typeof target.requestPermission !== 'function')
		return false;
	try {
		if ((await target.queryPermission({ mode })) === 'granted') return true;
		if (!request) return false;
		return (await target.requestPermission({ mode })) === 'granted';
	} catch {
		return false;
	}
}

async function* directoryEntries(dir: FileSystemDirectoryHandle): AsyncGenerator<[string, FileSystemHandle]> {
	const entries = (dir as IterableDirectory).entries;
	if (typeof entries !== 'function') throw new Error('Directory iteration is not available in this browser.');
	yield* entries.call(dir);
}

async function getFileHandleByPath(
	dir: FileSystemDirectoryHandle,
	segments: string[]
): Promise<FileSystemFileHandle> {
	let current = dir;
	for (const segment of segments.slice(0, -1)) current = await current.getDirectoryHandle(segment);
	return current.getFileHandle(segments[segments.length - 1]);
}

async function writeFileHandle(
	dir: FileSystemDirectoryHandle,
	name: string,
	data: string | Uint8Array | Blob
) {
	const file = await dir.getFileHandle(name, { create: true });
	const writable = await file.createWritable();
	try {
		await writable.write(data as FileSystemWriteChunkType);
	} catch (error) {
		await writable.abort().catch(() => {});
		throw error;
	}
	await writable.close();
}

interface CachedUrl {
	url: string;
	/** Where the reference was found inside `assets/`, "/"-joined. */
	path: string;
}

export class WebStorageBackend implements StorageBackend {
	readonly id: 'web-fsa' | 'web-unsupported';
	private readonly available: boolean;
	private readonly capabilities: StorageCapabilities;
	/** Object URLs of asset files by folder "::" reference, for the page's life. */
	readonly projectAssetUrls = new Map<string, CachedUrl>();
	/** Lookups in flight by the same key: concurrent requests share one object URL. */
	private readonly pendingAssetUrls = new Map<string, Promise<string | null>>();
	/** Counts cache invalidations; a lookup that saw one while it ran reads the file again. */
	private assetUrlGeneration = 0;

	constructor() {
		this.available = isFileSystemAccessAvailable();
		this.id = this.available ? 'web-fsa' : 'web-unsupported';
		this.capabilities = Object.freeze({
			runtime: 'web',
			canPersist: this.available,
			canOpenFolder: false,
			canOpenPath: false,
			canPluginFolderOps: this.available,
			canRenameProjectDirectory: false
		});
		if (typeof window !== 'undefined')
			window.addEventListener('beforeunload', () => this.revokeAssetUrls(() => true));
	}

	getCapabilities(): StorageCapabilities {
		return this.capabilities;
	}

	private requireApi(words: string): void {
		if (!this.available) throw new Error(unsupportedText(words));
	}

	private revokeAssetUrls(matches: (key: string, entry: CachedUrl) => boolean): void {
		this.assetUrlGeneration++;
		for (const [key, entry] of this.projectAssetUrls) {
			if (!matches(key, entry)) continue;
			URL.revokeObjectURL(entry.url);
			this.projectAssetUrls.delete(key);
		}
	}

	/** Drops the cached URLs of one file of a project, whatever reference they were asked by. */
	private forgetAssetFile(folder: string, name: string): void {
		const path = parseAssetPath(name)?.join('/') ?? name;
		this.revokeAssetUrls((key, entry) => key.startsWith(`${folder}::`) && entry.path === path);
	}

	async getProjectsRootHandle(
		mode: PermissionMode,
		request: boolean
	): Promise<FileSystemDirectoryHandle | null> {
		if (!this.available) return null;
		const root = await db.readMeta<FileSystemDirectoryHandle>(db.rootHandleKey);
		if (!root) return null;
		return (await ensureHandlePermission(root, mode, request)) ? root : null;
	}

	async pickProjectsRoot(): Promise<FileSystemDirectoryHandle | null> {
		const picker = (window as PickerWindow).showDirectoryPicker;
		if (typeof picker !== 'function') return null;
		let handle: FileSystemDirectoryHandle;
		try {
			handle = await picker.call(window, { mode: 'readwrite' });
		} catch (error) {
			if (isDomError(error, 'AbortError')) return null;
			throw error;
		}
		if (!(await ensureHandlePermission(handle, 'readwrite', true))) return null;
		await db.writeMeta(db.rootHandleKey, handle);
		return handle;
	}

	/** Whether the handle is the root's direct sub-folder of that name (handles, not names, compared). */
	private async isProjectOf(
		root: FileSystemDirectoryHandle,
		handle: FileSystemDirectoryHandle,
		folder: string
	): Promise<boolean> {
		try {
			const path = await root.resolve(handle);
			return path?.length === 1 && path[0] === folder;
		} catch {
			return false;
		}
	}

	async resolveProjectHandle(
		folder: string,
		options: ResolveOptions
	): Promise<FileSystemDirectoryHandle | null> {
		if (!isValidFolderName(folder)) return null;
		const { create, mode, requestPermission } = options;
		const record = await db.readProjectRecord(folder);
		if (record) {
			// A record made under an earlier root (perhaps of the same name) does not count.
			const storedRoot = await db.readMeta<FileSystemDirectoryHandle>(db.rootHandleKey);
			const current = !storedRoot || (await this.isProjectOf(storedRoot, record.handle, folder));
			if (current && (await ensureHandlePermission(record.handle, mode, requestPermission)))
				return record.handle;
		}
		let root = await this.getProjectsRootHandle(mode, requestPermission);
		if (!root && create) {
			root = await this.pickProjectsRoot();
			if (root && !(await ensureHandlePermission(root, mode, requestPermission))) return null;
		}
		if (!root) return null;
		try {
			const handle = await root.getDirectoryHandle(folder, { create });
			await db.saveProjectRecord({ folderName: folder, fullPath: `${root.name}/${folder}`, handle });
			return handle;
		} catch (error) {
			if (isDomError(error, 'NotFoundError')) return null;
			throw error;
		}
	}

	private async projectSubHandle(
		folder: string,
		sub: string,
		options: ResolveOptions
	): Promise<FileSystemDirectoryHandle | null> {
		const project = await this.resolveProjectHandle(folder, options);
		if (!project) return null;
		try {
			return await project.getDirectoryHandle(sub, { create: options.create });
		} catch (error) {
			if (isDomError(error, 'NotFoundError')) return null;
			throw error;
		}
	}

	getProjectAssetsHandle(folder: string, options: ResolveOptions) {
		return this.projectSubHandle(folder, assetsDirName, options);
	}

	getProjectPluginsHandle(folder: string, options: ResolveOptions) {
		return this.projectSubHandle(folder, pluginsDirName, options);
	}

	async getRootDir(): Promise<string> {
		return (await this.getProjectsRootHandle('read', false))?.name ?? '';
	}

	async getProjectDir(folder: string): Promise<string> {
		const root = await this.getProjectsRootHandle('read', false);
		return root ? `${root.name}/${folder}` : folder;
	}

	async getAssetsDir(folder: string): Promise<string> {
		return `${await this.getProjectDir(folder)}/${assetsDirName}`;
	}

	async getPluginsDir(folder: string): Promise<string> {
		return `${await this.getProjectDir(folder)}/${pluginsDirName}`;
	}

	async listProjectDirectories(): Promise<ProjectDirectoryEntry[]> {
		const root = await this.getProjectsRootHandle('read', false);
		if (!root) return [];
		const byName = new Map<string, ProjectDirectoryEntry>();
		for (const record of await db.listProjectRecords()) {
			if (!record.fullPath.startsWith(`${root.name}/`)) continue;
			if (!(await ensureHandlePermission(record.handle, 'read', false))) continue;
			if (!(await this.isProjectOf(root, record.handle, record.folderName))) continue;
			byName.set(record.folderName, { folderName: record.folderName, fullPath: record.fullPath });
		}
		for await (const [name, handle] of directoryEntries(root)) {
			if (handle.kind !== 'directory') continue;
			const fullPath = `${root.name}/${name}`;
			byName.set(name, { folderName: name, fullPath });
			await db.saveProjectRecord({ folderName: name, fullPath, handle: handle as FileSystemDirectoryHandle });
		}
		return [...byName.values()];
	}

	/** Null when the project has no `story.json`; a file that is there but unusable throws `StoryFileError`. */
	private async readStoryFromHandle(project: FileSystemDirectoryHandle): Promise<unknown> {
		let text: string;
		try {
			const file = await (await project.getFileHandle(storyFileName)).getFile();
			text = await file.text();
		} catch (error) {
			if (isDomError(error, 'NotFoundError')) return null;
			console.warn('Error reading story data:', error);
			throw storyReadError(error);
		}
		return parseStoryText(text);
	}

	async readStoryData(folder: string): Promise<unknown> {
		if (!this.available) return null;
		try {
			const project = await this.resolveProjectHandle(folder, {
				create: false,
				mode: 'read',
				requestPermission: false
			});
			return project ? await this.readStoryFromHandle(project) : null;
		} catch (error) {
			if (error instanceof StoryFileError) throw error;
			if (!isMissing(error)) console.warn('Error reading story data:', error);
			return null;
		}
	}

	async writeStoryData(folder: string, story: unknown): Promise<void> {
		this.requireApi('Writing projects');
		if (!isValidFolderName(folder)) throw new InvalidStorageNameError('project folder', folder);
		const project = await this.resolveProjectHandle(folder, {
			create: true,
			mode: 'readwrite',
			requestPermission: true
		});
		if (!project) throw new Error(projectFolderAccessText);
		await prepareStoryBytes(story);
		await writeFileHandle(project, storyFileName, new Blob(storyBytes(story).pieces as BlobPart[]));
	}

	async backupStoryData(folder: string, schemaVersion: number): Promise<void> {
		this.requireApi('Backing up projects');
		if (!isValidFolderName(folder)) throw new InvalidStorageNameError('project folder', folder);
		if (!Number.isInteger(schemaVersion) || schemaVersion < 0)
			throw new Error(`Invalid schema version ${String(schemaVersion)}.`);
		const project = await this.resolveProjectHandle(folder, {
			create: false,
			mode: 'readwrite',
			requestPermission: true
		});
		if (!project) throw new Error(projectFolderAccessText);
		let text: string;
		try {
			text = await (await (await project.getFileHandle(storyFileName)).getFile()).text();
		} catch (error) {
			if (isDomError(error, 'NotFoundError'))
				throw new Error(`Cannot back up missing ${storyFileName}.`, { cause: error });
			throw error;
		}
		await writeFileHandle(project, storyBackupFileName(schemaVersion), text);
	}

	async renameProjectDirectory(): Promise<void> {
		throw new Error('Renaming project directories is not supported in browser mode.');
	}

	async projectExists(folder: string): Promise<boolean> {
		if (!this.available) return false;
		try {
			return !!(await this.resolveProjectHandle(folder, {
				create: false,
				mode: 'read',
				requestPermission: false
			}));
		} catch (error) {
			if (isMissing(error)) return false;
			throw error;
		}
	}

	async deleteProjectDirectory(folder: string): Promise<void> {
		this.requireApi('Deleting projects');
		if (!isValidFolderName(folder)) throw new InvalidStorageNameError('project folder', folder);
		const root = await this.getProjectsRootHandle('readwrite', true);
		if (!root) throw new Error('Project deletion requires access to the configured root folder.');
		try {
			await root.removeEntry(folder, { recursive: true });
		} catch (error) {
			// Already gone: the record and cached URLs still go.
			if (!isDomError(error, 'NotFoundError')) throw error;
		}
		await db.deleteProjectRecord(folder);
		this.revokeAssetUrls((key) => key.startsWith(`${folder}::`));
	}

	async listAssets(folder: string): Promise<string[]> {
		if (!this.available) return [];
		try {
			const dir = await this.getProjectAssetsHandle(folder, {
				create: false,
				mode: 'read',
				requestPermission: false
			});
			if (!dir) return [];
			const names: string[] = [];
			for await (const [name, handle] of directoryEntries(dir)) if (handle.kind === 'file') names.push(name);
			return names;
		} catch {
			// Like the desktop: a folder that cannot be listed holds no assets.
			return [];
		}
	}

	async getAssetUrl(folder: string, reference: string): Promise<string | null> {
		if (!this.available || !reference) return null;
		if (isExternalAssetUrl(reference)) return reference;
		const segments = parseAssetPath(reference);
		if (!segments) return null;
		const key = `${folder}::${reference}`;
		const cached = this.projectAssetUrls.get(key);
		if (cached) return cached.url;
		const pending = this.pendingAssetUrls.get(key);
		if (pending) return pending;
		const lookup = this.lookUpAssetUrl(folder, segments, key);
		this.pendingAssetUrls.set(key, lookup);
		const forget = () => void this.pendingAssetUrls.delete(key);
		lookup.then(forget, forget);
		return lookup;
	}

	private async lookUpAssetUrl(folder: string, segments: string[], key: string): Promise<string | null> {
		try {
			for (;;) {
				const generation = this.assetUrlGeneration;
				const dir = await this.getProjectAssetsHandle(folder, {
					create: false,
					mode: 'read',
					requestPermission: false
				});
				if (!dir) return null;
				let found = segments;
				let handle: FileSystemFileHandle;
				try {
					handle = await getFileHandleByPath(dir, segments);
				} catch (error) {
					if (!isDomError(error, 'NotFoundError') || segments.length < 2) throw error;
					found = segments.slice(-1);
					handle = await dir.getFileHandle(found[0]);
				}
				const url = URL.createObjectURL(await handle.getFile());
				// An asset written or deleted meanwhile: this file may be the old one.
				if (generation !== this.assetUrlGeneration) {
					URL.revokeObjectURL(url);
					continue;
				}
				this.projectAssetUrls.set(key, { url, path: found.join('/') });
				return url;
			}
		} catch (error) {
			if (!isMissing(error)) console.warn('Error getting asset URL:', error);
			return null;
		}
	}

	async readAssetBinary(folder: string, reference: string): Promise<Uint8Array | null> {
		if (!this.available || !reference || isExternalAssetUrl(reference)) return null;
		const segments = parseAssetPath(reference);
		if (!segments) return null;
		try {
			const dir = await this.getProjectAssetsHandle(folder, {
				create: false,
				mode: 'read',
				requestPermission: false
			});
			if (!dir) return null;
			const file = await (await getFileHandleByPath(dir, segments)).getFile();
			return new Uint8Array(await file.arrayBuffer());
		} catch (error) {
			if (!isMissing(error)) console.warn('Error reading asset binary:', error);
			return null;
		}
	}

	async writeAsset(folder: string, name: string, data: AssetData): Promise<void> {
		this.requireApi('Writing assets');
		if (!isValidFolderName(folder)) throw new InvalidStorageNameError('project folder', folder);
		const dir = await this.getProjectAssetsHandle(folder, {
			create: true,
			mode: 'readwrite',
			requestPermission: true
		});
		if (!dir) throw new Error('Could not access project assets folder in browser mode.');
		await writeFileHandle(dir, name, await toBytes(data));
		this.forgetAssetFile(folder, name);
	}

	async deleteAsset(folder: string, name: string): Promise<void> {
		this.requireApi('Deleting assets');
		if (!isValidFolderName(folder)) throw new InvalidStorageNameError('project folder', folder);
		const dir = await this.getProjectAssetsHandle(folder, {
			create: false,
			mode: 'readwrite',
			requestPermission: true
		});
		if (!dir) return;
		try {
			await dir.removeEntry(name);
		} catch (error) {
			if (!isDomError(error, 'NotFoundError')) throw error;
		}
		this.forgetAssetFile(folder, name);
	}

	async listPluginFiles(folder: string, suffix: string): Promise<string[]> {
		if (!this.available) return [];
		try {
			const dir = await this.getProjectPluginsHandle(folder, {
				create: false,
				mode: 'read',
				requestPermission: false
			});
			if (!dir) return [];
			const names: string[] = [];
			for await (const [name, handle] of directoryEntries(dir))
				if (handle.kind === 'file' && name.endsWith(suffix)) names.push(name);
			return names;
		} catch (error) {
			if (isMissing(error)) return [];
			throw error;
		}
	}

	async readPluginSource(folder: string, name: string): Promise<string | null> {
		if (!this.available) return null;
		try {
			const dir = await this.getProjectPluginsHandle(folder, {
				create: false,
				mode: 'read',
				requestPermission: false
			});
			if (!dir) return null;
			return await (await (await dir.getFileHandle(name)).getFile()).text();
		} catch (error) {
			if (isMissing(error)) return null;
			throw error;
		}
	}

	async writePluginFile(folder: string, name: string, bytes: AssetData): Promise<void> {
		this.requireApi('Writing plugin files');
		if (!isValidFolderName(folder)) throw new InvalidStorageNameError('project folder', folder);
		const dir = await this.getProjectPluginsHandle(folder, {
			create: true,
			mode: 'readwrite',
			requestPermission: true
		});
		if (!dir) throw new Error('Could not access project plugins folder in browser mode.');
		await writeFileHandle(dir, name, await toBytes(bytes));
	}

	async openPath(): Promise<void> {
		throw new Error('Opening native folders is not supported in browser mode.');
	}

	async hasProjectsRoot(): Promise<boolean> {
		return !!(await this.getProjectsRootHandle('read', false));
	}

	async chooseProjectsRoot(): Promise<boolean> {
		if (!this.available) return false;
		return !!(await this.pickProjectsRoot());
	}
}
