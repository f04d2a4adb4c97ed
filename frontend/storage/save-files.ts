/**
 * The desktop editor's save slots: the project folder of the open project and the shell's file
 * operations, handed to the runtime's save storage. The shell calls are loaded on first use.
 */
import { get } from 'svelte/store';
import type { ProjectSaveFiles } from '$runtime/saves/save-storage';
import { activeProjectFolder } from '$shell/hub/catalog';
import { ProjectStorage } from './project-storage';

const shell = () => import('$shell/shell-api');

/** The open project's slots; `projectDir` is the storage facade's unless another is given. */
export function desktopProjectSaveFiles(
	projectDir: (folder: string) => Promise<string> = (folder) => ProjectStorage.getProjectDir(folder)
): ProjectSaveFiles {
	return {
		activeProjectFolder: () => get(activeProjectFolder),
		projectDir,
		join: async (...parts) => (await shell()).join(...parts),
		exists: async (path) => (await shell()).exists(path),
		stat: async (path) => (await shell()).stat(path),
		mkdir: async (path, options) => (await shell()).mkdir(path, options),
		readDir: async (path) => (await shell()).readDir(path),
		readTextFile: async (path) => (await shell()).readTextFile(path),
		writeTextFile: async (path, contents) => (await shell()).writeTextFile(path, contents),
		remove: async (path) => (await shell()).remove(path)
	};
}
