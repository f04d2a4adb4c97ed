/** The workspace storage in the browser's origin-private file system. */
import { isNotFoundError, type WorkspaceFileSystem } from './workspace-files';

/** A directory handle that can be moved (Chromium); the type libraries do not know `move` yet. */
interface MovableHandle extends FileSystemDirectoryHandle {
	move(parent: FileSystemDirectoryHandle, name: string): Promise<void>;
}

const parts = (path: string) => path.split('/').filter((part) => part !== '');

/** Whether the page has origin-private files it can write. */
export function hasWritableOpfs(): boolean {
	return (
		typeof navigator !== 'undefined' &&
		typeof navigator.storage?.getDirectory === 'function' &&
		typeof FileSystemFileHandle !== 'undefined' &&
		'createWritable' in FileSystemFileHandle.prototype
	);
}

export class OpfsFileSystem implements WorkspaceFileSystem {
	readonly kind = 'opfs';

	constructor(
		private readonly root: () => Promise<FileSystemDirectoryHandle> = () => navigator.storage.getDirectory()
	) {}

	private async folder(path: string, create: boolean): Promise<FileSystemDirectoryHandle> {
		let handle = await this.root();
		for (const part of parts(path)) handle = await handle.getDirectoryHandle(part, { create });
		return handle;
	}

	async ensureFolder(path: string): Promise<void> {
		await this.folder(path, true);
	}

	async readFile(path: string): Promise<Blob | null> {
		const all = parts(path);
		try {
			const folder = await this.folder(all.slice(0, -1).join('/'), false);
			const file = await folder.getFileHandle(all[all.length - 1]);
			return await file.getFile();
		} catch (error) {
			if (isNotFoundError(error) || isTypeMismatch(error)) return null;
			throw error;
		}
	}

	async writeFile(path: string, data: Blob): Promise<void> {
		const all = parts(path);
		const folder = await this.folder(all.slice(0, -1).join('/'), true);
		const handle = await folder.getFileHandle(all[all.length - 1], { create: true });
		const writable = await handle.createWritable();
		try {
			await writable.write(data);
			await writable.close();
		} catch (error) {
			await writable.abort().catch(() => {});
			throw error;
		}
	}

	async listFiles(folder: string): Promise<string[]> {
		let start: FileSystemDirectoryHandle;
		try {
			start = await this.folder(folder, false);
		} catch (error) {
			if (isNotFoundError(error) || isTypeMismatch(error)) return [];
			throw error;
		}
		const found: string[] = [];
		const walk = async (handle: FileSystemDirectoryHandle, prefix: string) => {
			for await (const [name, child] of entriesOf(handle)) {
				if (child.kind === 'file') found.push(prefix + name);
				else await walk(child as FileSystemDirectoryHandle, `${prefix}${name}/`);
			}
		};
		await walk(start, '');
		return found;
	}

	async removeFolder(path: string): Promise<void> {
		const all = parts(path);
		try {
			const parent = await this.folder(all.slice(0, -1).join('/'), false);
			await parent.removeEntry(all[all.length - 1], { recursive: true });
		} catch (error) {
			if (isNotFoundError(error)) return;
			throw error;
		}
	}

	async replaceFolder(from: string, to: string): Promise<void> {
		const source = parts(from);
		const target = parts(to);
		const sourceParent = await this.folder(source.slice(0, -1).join('/'), false);
		const targetParent = await this.folder(target.slice(0, -1).join('/'), true);
		const staged = await sourceParent.getDirectoryHandle(source[source.length - 1]);
		const targetName = target[target.length - 1];
		if ('move' in staged && typeof staged.move === 'function') {
			// The old folder steps aside first, so a failing move can put it back.
			const aside = `${targetName}.previous`;
			await targetParent.removeEntry(aside, { recursive: true }).catch(ignoreNotFound);
			let old: MovableHandle | null = null;
			try {
				old = (await targetParent.getDirectoryHandle(targetName)) as MovableHandle;
			} catch (error) {
				ignoreNotFound(error);
			}
			if (old) await old.move(targetParent, aside);
			try {
				await (staged as MovableHandle).move(targetParent, targetName);
			} catch (error) {
				if (old) await old.move(targetParent, targetName);
				throw error;
			}
			if (old) await targetParent.removeEntry(aside, { recursive: true }).catch(ignoreNotFound);
			return;
		}
		await this.copyReplacing(from, to);
	}

	/** Without `move`: the old folder is copied aside, then the staged files copied in. */
	private async copyReplacing(from: string, to: string): Promise<void> {
		const aside = `${to}.previous`;
		await this.removeFolder(aside);
		await this.copyFolder(to, aside);
		try {
			await this.removeFolder(to);
			await this.copyFolder(from, to);
		} catch (error) {
			await this.removeFolder(to);
			await this.copyFolder(aside, to);
			throw error;
		}
		await this.removeFolder(aside);
		await this.removeFolder(from);
	}

	private async copyFolder(from: string, to: string): Promise<void> {
		await this.ensureFolder(to);
		for (const path of await this.listFiles(from)) {
			const data = await this.readFile(`${from}/${path}`);
			if (data) await this.writeFile(`${to}/${path}`, data);
		}
	}
}

function isTypeMismatch(error: unknown): boolean {
	return (
		typeof error === 'object' && error !== null && (error as { name?: unknown }).name === 'TypeMismatchError'
	);
}

function ignoreNotFound(error: unknown): void {
	if (!isNotFoundError(error)) throw error;
}

/** The entries of a directory handle (`entries()` is missing from some type libraries). */
function entriesOf(handle: FileSystemDirectoryHandle): AsyncIterable<[string, FileSystemHandle]> {
	return (handle as unknown as { entries(): AsyncIterable<[string, FileSystemHandle]> }).entries();
}
