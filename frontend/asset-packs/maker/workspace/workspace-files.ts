/**
 * The storage under the maker's workspace. The browser keeps it in the origin-private file system;
 * the desktop program, whose web view has no writable origin-private files, in a folder of the
 * application's data. Paths are relative to the storage's root and already normalised.
 */
export interface WorkspaceFileSystem {
	/** A short name for messages and tests ("opfs", "desktop", "memory"). */
	readonly kind: string;
	/** Creates the folder (and its parents) when missing. */
	ensureFolder(path: string): Promise<void>;
	/** The file's content, or null when there is no such file. */
	readFile(path: string): Promise<Blob | null>;
	/** Writes the file whole, creating its folders. */
	writeFile(path: string, data: Blob): Promise<void>;
	/** The paths, relative to the folder, of every file below it, depth first; [] when it is missing. */
	listFiles(folder: string): Promise<string[]>;
	/** Removes the folder with its contents; a missing folder is no error. */
	removeFolder(path: string): Promise<void>;
	/**
	 * Puts the folder `from` in the place of `to` (which is removed first when present). Used to
	 * swap a fully written staging folder in.
	 */
	replaceFolder(from: string, to: string): Promise<void>;
}

/** The error a back-end throws for a missing file or folder, recognised by `isNotFoundError`. */
export function isNotFoundError(error: unknown): boolean {
	return (
		typeof error === 'object' &&
		error !== null &&
		'name' in error &&
		(error as { name: unknown }).name === 'NotFoundError'
	);
}
