/**
 * An in-memory stand-in for the storage facade, for unit tests of the catalog and the hub.
 * Projects are folders of files; the facade's write stamps the current versions, the back-end's
 * write does not, like the real ones.
 */
import { readable } from 'svelte/store';
import { parseStoryText, stampStoryVersion } from '$storage/layout';

export interface MemoryStorageOptions {
	runtime?: 'native' | 'web';
	canPersist?: boolean;
	canRenameProjectDirectory?: boolean;
	hasRoot?: boolean;
}

export function createMemoryStorage(options: MemoryStorageOptions = {}) {
	const folders = new Map<string, Map<string, string | Uint8Array>>();
	const failingReads = new Set<string>();
	const capabilities = {
		runtime: options.runtime ?? 'native',
		canPersist: options.canPersist ?? true,
		canOpenFolder: false,
		canOpenPath: options.runtime !== 'web',
		canPluginFolderOps: true,
		canRenameProjectDirectory: options.canRenameProjectDirectory ?? true
	};
	const folder = (name: string) => {
		let files = folders.get(name);
		if (!files) folders.set(name, (files = new Map()));
		return files;
	};

	const backend = {
		async writeStoryData(name: string, story: unknown) {
			folder(name).set('story.json', JSON.stringify(story, null, 2));
		}
	};

	const ProjectStorage = {
		async getRootDir() {
			return options.runtime === 'web' ? (options.hasRoot ? 'projects-root' : '') : '/data/projects';
		},
		async hasProjectsRoot() {
			return options.runtime === 'web' ? !!options.hasRoot : true;
		},
		async listProjectDirectories() {
			return [...folders.keys()].map((folderName) => ({
				folderName,
				fullPath: '/data/projects/' + folderName
			}));
		},
		async readStoryData(name: string) {
			if (failingReads.has(name)) throw new Error('disk on fire');
			const text = folders.get(name)?.get('story.json');
			return typeof text === 'string' ? parseStoryText(text) : null;
		},
		/** The facade's write: the real version stamp, then the back-end's plain write. */
		async writeStoryData(name: string, story: Record<string, unknown>) {
			await backend.writeStoryData(name, stampStoryVersion(story));
		},
		async writeAsset(name: string, file: string, data: Uint8Array) {
			folder(name).set('assets/' + file, data);
		},
		async projectExists(name: string) {
			return folders.has(name);
		},
		async renameProjectDirectory(from: string, to: string) {
			const files = folders.get(from);
			if (!files) throw new Error(`Directory "${from}" does not exist.`);
			folders.delete(from);
			folders.set(to, files);
		},
		async chooseProjectsRoot() {
			return false;
		},
		async openPath() {}
	};

	return {
		folders,
		failingReads,
		capabilities,
		backend,
		module: {
			ProjectStorage,
			getStorageBackend: () => backend,
			getStorageCapabilities: () => capabilities,
			storageCapabilities: readable(capabilities)
		}
	};
}
