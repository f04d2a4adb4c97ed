/**
 * The workspace storage of the desktop program: a folder in the application's data, reached through
 * the shell's file operations (its web view has no writable origin-private files).
 */
import * as shell from '$shell/shell-api';
import { joinPath } from '$storage/layout';
import type { WorkspaceFileSystem } from './workspace-files';

/** The folder in the application's data that holds the maker's storage. */
export const desktopMakerFolderName = 'asset-pack-maker';

const parts = (path: string) => path.split('/').filter((part) => part !== '');

export class DesktopFileSystem implements WorkspaceFileSystem {
	readonly kind = 'desktop';
	private base: Promise<string> | null = null;

	/** The absolute path of a storage path (already normalised by the workspace). */
	private async absolute(path: string): Promise<string> {
		this.base ??= shell.appLocalDataDir().then((dir) => joinPath(dir, desktopMakerFolderName));
		return joinPath(await this.base, ...parts(path));
	}

	async ensureFolder(path: string): Promise<void> {
		const target = await this.absolute(path);
		if (!(await shell.exists(target))) await shell.mkdir(target, { recursive: true });
	}

	async readFile(path: string): Promise<Blob | null> {
		const target = await this.absolute(path);
		if (!(await shell.exists(target))) return null;
		const info = await shell.stat(target);
		if (!info.isFile) return null;
		return new Blob([(await shell.readFile(target)) as Uint8Array<ArrayBuffer>]);
	}

	async writeFile(path: string, data: Blob): Promise<void> {
		const all = parts(path);
		await this.ensureFolder(all.slice(0, -1).join('/'));
		await shell.writeFile(await this.absolute(path), new Uint8Array(await data.arrayBuffer()));
	}

	async listFiles(folder: string): Promise<string[]> {
		const start = await this.absolute(folder);
		if (!(await shell.exists(start))) return [];
		const found: string[] = [];
		const walk = async (absolute: string, prefix: string) => {
			for (const entry of await shell.readDir(absolute)) {
				// Links are never followed: the workspace holds only what the maker wrote.
				if (entry.isSymlink) continue;
				if (entry.isFile) found.push(prefix + entry.name);
				else if (entry.isDirectory) await walk(joinPath(absolute, entry.name), `${prefix}${entry.name}/`);
			}
		};
		await walk(start, '');
		return found;
	}

	async removeFolder(path: string): Promise<void> {
		const target = await this.absolute(path);
		if (await shell.exists(target)) await shell.remove(target, { recursive: true });
	}

	async replaceFolder(from: string, to: string): Promise<void> {
		const source = await this.absolute(from);
		const target = await this.absolute(to);
		const aside = `${target}.previous`;
		if (await shell.exists(aside)) await shell.remove(aside, { recursive: true });
		const hadOld = await shell.exists(target);
		if (hadOld) await shell.rename(target, aside);
		try {
			await shell.rename(source, target);
		} catch (error) {
			if (hadOld) await shell.rename(aside, target);
			throw error;
		}
		if (hadOld) await shell.remove(aside, { recursive: true });
	}
}
