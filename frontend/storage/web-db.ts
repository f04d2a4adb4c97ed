/**
 * The browser back-end's IndexedDB database "qm-maker-storage": the chosen projects root handle
 * ("meta", key "root-handle") and one handle record per project folder ("projects").
 * Every operation opens the database, runs one transaction and closes it again.
 */
export const storageDbName = 'qm-maker-storage';
export const storageDbVersion = 1;
const metaStore = 'meta';
const projectsStore = 'projects';
export const rootHandleKey = 'root-handle';

export interface ProjectHandleRecord {
	folderName: string;
	/** The root folder's name, "/" and the folder name. */
	fullPath: string;
	handle: FileSystemDirectoryHandle;
}

function failure(error: DOMException | null | undefined, fallback: string): Error | DOMException {
	return error ?? new Error(fallback);
}

function openDb(): Promise<IDBDatabase> {
	return new Promise((resolve, reject) => {
		let request: IDBOpenDBRequest;
		try {
			request = indexedDB.open(storageDbName, storageDbVersion);
		} catch (error) {
			reject(error ?? new Error('Failed to open IndexedDB.'));
			return;
		}
		request.onupgradeneeded = () => {
			const db = request.result;
			if (!db.objectStoreNames.contains(metaStore)) db.createObjectStore(metaStore, { keyPath: 'key' });
			if (!db.objectStoreNames.contains(projectsStore))
				db.createObjectStore(projectsStore, { keyPath: 'folderName' });
		};
		request.onsuccess = () => resolve(request.result);
		request.onerror = () => reject(failure(request.error, 'Failed to open IndexedDB.'));
		request.onblocked = () => reject(new Error('Failed to open IndexedDB.'));
	});
}

/**
 * Runs one transaction. `start` issues the requests and returns a function giving the answer;
 * the answer is given once the transaction completes.
 */
async function transact<T>(
	store: string,
	mode: IDBTransactionMode,
	start: (objects: IDBObjectStore, fail: (error: unknown) => void) => () => T,
	transactionFailure: string
): Promise<T> {
	const db = await openDb();
	return new Promise<T>((resolve, reject) => {
		let settled = false;
		const fail = (error: unknown) => {
			if (settled) return;
			settled = true;
			reject(error);
		};
		try {
			const transaction = db.transaction(store, mode);
			const answer = start(transaction.objectStore(store), fail);
			transaction.oncomplete = () => {
				db.close();
				if (!settled) {
					settled = true;
					resolve(answer());
				}
			};
			const end = () => {
				db.close();
				fail(failure(transaction.error, transactionFailure));
			};
			transaction.onabort = end;
			transaction.onerror = end;
		} catch (error) {
			db.close();
			fail(error);
		}
	});
}

function request<T>(
	make: () => IDBRequest<T>,
	fail: (error: unknown) => void,
	failureText: string
): { value: () => T | undefined } {
	const req = make();
	let value: T | undefined;
	req.onsuccess = () => (value = req.result);
	req.onerror = () => fail(failure(req.error, failureText));
	return { value: () => value };
}

export async function readMeta<T>(key: string): Promise<T | undefined> {
	return transact(
		metaStore,
		'readonly',
		(objects, fail) => {
			const got = request(() => objects.get(key), fail, `Failed reading key "${key}".`);
			return () => (got.value() as { value: T } | undefined)?.value;
		},
		'Failed transaction while reading metadata.'
	);
}

export async function writeMeta(key: string, value: unknown): Promise<void> {
	await transact(
		metaStore,
		'readwrite',
		(objects, fail) => {
			request(() => objects.put({ key, value }), fail, `Failed writing key "${key}".`);
			return () => undefined;
		},
		`Failed writing key "${key}".`
	);
}

export async function saveProjectRecord(record: ProjectHandleRecord): Promise<void> {
	await transact(
		projectsStore,
		'readwrite',
		(objects, fail) => {
			request(() => objects.put(record), fail, `Failed saving project handle "${record.folderName}".`);
			return () => undefined;
		},
		`Failed saving project handle "${record.folderName}".`
	);
}

export async function readProjectRecord(folderName: string): Promise<ProjectHandleRecord | undefined> {
	return transact(
		projectsStore,
		'readonly',
		(objects, fail) => {
			const got = request(() => objects.get(folderName), fail, `Failed reading project "${folderName}".`);
			return () => got.value() as ProjectHandleRecord | undefined;
		},
		'Failed transaction while reading project handle.'
	);
}

export async function deleteProjectRecord(folderName: string): Promise<void> {
	await transact(
		projectsStore,
		'readwrite',
		(objects, fail) => {
			request(() => objects.delete(folderName), fail, `Failed deleting project handle "${folderName}".`);
			return () => undefined;
		},
		`Failed deleting project handle "${folderName}".`
	);
}

export async function listProjectRecords(): Promise<ProjectHandleRecord[]> {
	return transact(
		projectsStore,
		'readonly',
		(objects, fail) => {
			const got = request(() => objects.getAll(), fail, 'Failed loading project handles.');
			return () => (got.value() ?? []) as ProjectHandleRecord[];
		},
		'Failed transaction while listing project handles.'
	);
}
