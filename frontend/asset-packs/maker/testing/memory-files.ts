/** An in-memory workspace storage for tests, with writes that can be made to fail. */
import type { WorkspaceFileSystem } from '../workspace/workspace-files';

export class MemoryFileSystem implements WorkspaceFileSystem {
	readonly kind = 'memory';
	readonly files = new Map<string, Blob>();
	readonly folders = new Set<string>();
	/** Every path written, in order. */
	readonly writes: string[] = [];
	/** A write to a path this returns true for fails. */
	failWrite: (path: string) => boolean = () => false;

	async ensureFolder(path: string): Promise<void> {
		const parts = path.split('/');
		for (let i = 1; i <= parts.length; i++) this.folders.add(parts.slice(0, i).join('/'));
	}

	async readFile(path: string): Promise<Blob | null> {
		return this.files.get(path) ?? null;
	}

	async writeFile(path: string, data: Blob): Promise<void> {
		if (this.failWrite(path)) throw new Error(`disk full: ${path}`);
		await this.ensureFolder(path.split('/').slice(0, -1).join('/'));
		this.files.set(path, data);
		this.writes.push(path);
	}

	async listFiles(folder: string): Promise<string[]> {
		const prefix = `${folder}/`;
		return [...this.files.keys()]
			.filter((path) => path.startsWith(prefix))
			.map((path) => path.slice(prefix.length));
	}

	async removeFolder(path: string): Promise<void> {
		const prefix = `${path}/`;
		for (const key of [...this.files.keys()]) if (key.startsWith(prefix)) this.files.delete(key);
		for (const key of [...this.folders]) if (key === path || key.startsWith(prefix)) this.folders.delete(key);
	}

	async replaceFolder(from: string, to: string): Promise<void> {
		await this.removeFolder(to);
		const prefix = `${from}/`;
		for (const [key, data] of [...this.files]) {
			if (!key.startsWith(prefix)) continue;
			this.files.delete(key);
			this.files.set(`${to}/${key.slice(prefix.length)}`, data);
		}
		await this.removeFolder(from);
		await this.ensureFolder(to);
	}

	/** The text of a file, or null. */
	async text(path: string): Promise<string | null> {
		const blob = this.files.get(path);
		return blob ? blob.text() : null;
	}
}
