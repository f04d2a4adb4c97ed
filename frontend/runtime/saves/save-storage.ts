/**
 * Where save slots live: files in the project's "saves" folder when the editor runs inside the
 * desktop shell, browser local storage otherwise (and always in the standalone player).
 *
 * The runtime never imports the editor, so the desktop back-end reaches the shell's file
 * operations and the project folder through `installProjectSaveFiles`, which the editor calls
 * inside the desktop shell (never in the standalone player). Without it every game saves to local
 * storage.
 */
import { currentStory } from '$model';
import { maxSaveFileBytes } from '$model/limits';
import {
	readSaveRecord,
	saveTooLargeText,
	serialiseSaveRecord,
	summariseStoredSaves,
	type SaveReading,
	type SaveRecord,
	type SaveSlotSummary,
	type StoredSave
} from './save-record';
import { checkSlotId, isValidSlotId } from './slot-id';

export interface SaveSlotStorage {
	/**
	 * Every readable record once (see `summariseStoredSaves`): duplicates and damaged records are
	 * listed as such, with the `source` that `read` and `delete` take back.
	 */
	listSlots(): Promise<SaveSlotSummary[]>;
	save(slotId: string, record: SaveRecord): Promise<void>;
	/** The slot's record, or null when the slot is empty, unreadable or of another version. */
	load(slotId: string, source?: string): Promise<SaveRecord | null>;
	/** What is stored for the slot (at `source` when given): null when nothing is, else the record or why not. */
	read(slotId: string, source?: string): Promise<SaveReading | null>;
	delete(slotId: string, source?: string): Promise<void>;
}

async function loadFrom(storage: Pick<SaveSlotStorage, 'read'>, slotId: string, source?: string) {
	const reading = await storage.read(slotId, source);
	return reading && 'record' in reading ? reading.record : null;
}

// --- the project's saves folder ------------------------------------------------------------------

/** One entry of a folder listing. */
export interface SaveFolderEntry {
	name: string;
	isFile?: boolean;
	isSymlink?: boolean;
}

/** What `stat` tells of a path (the entry itself; a final link is not followed). */
export interface SaveFileInfo {
	isDirectory: boolean;
	isSymlink: boolean;
	size: number;
}

/** The file operations and project folder the desktop back-end works with. */
export interface ProjectSaveFiles {
	/** The open project's folder name; null or empty when none is open. */
	activeProjectFolder(): string | null;
	/** The absolute path of a project folder. */
	projectDir(folder: string): Promise<string>;
	join(...parts: string[]): Promise<string>;
	exists(path: string): Promise<boolean>;
	stat(path: string): Promise<SaveFileInfo>;
	mkdir(path: string, options: { recursive: boolean }): Promise<void>;
	readDir(path: string): Promise<SaveFolderEntry[]>;
	readTextFile(path: string): Promise<string>;
	/** Creates or replaces the file in one step (never leaves half a file). */
	writeTextFile(path: string, contents: string): Promise<void>;
	remove(path: string): Promise<void>;
}

export const savesDirName = 'saves';
export const noProjectFolderText = 'No active project folder for save storage';
export const savesFolderLinkText =
	'The project\'s "saves" folder is a link to another place: saves are not read or written through it.';
export const savesFolderNotFolderText = 'The project\'s "saves" is not a folder.';
export const saveFileLinkText = 'The save file is a link to another place: it is not followed.';

/** The file name of a slot: the whole slot id after the prefix ("slot-1" → "slot-slot-1.json"). */
export function slotFileName(slotId: string): string {
	return `slot-${checkSlotId(slotId)}.json`;
}

/** The slot id a file name of the saves folder belongs to, or null when it names none. */
export function slotIdOfFileName(name: string): string | null {
	const id = name.slice('slot-'.length, -'.json'.length);
	return name.startsWith('slot-') && name.endsWith('.json') && isValidSlotId(id) ? id : null;
}

/** A source the slot list gave out: a plain file name of the saves folder ("slot-….json"). */
function checkSourceFileName(source: string): string {
	if (
		typeof source !== 'string' ||
		!source.startsWith('slot-') ||
		!source.endsWith('.json') ||
		/[/\\\0]/.test(source)
	)
		throw new Error(`Invalid save file name ${JSON.stringify(String(source))}.`);
	return source;
}

let installedFiles: ProjectSaveFiles | null = null;

/** Gives the desktop back-end its file operations; the result takes them away again. */
export function installProjectSaveFiles(files: ProjectSaveFiles): () => void {
	const before = installedFiles;
	installedFiles = files;
	return () => {
		installedFiles = before;
	};
}

export function projectSaveFiles(): ProjectSaveFiles | null {
	return installedFiles;
}

/**
 * Slots as compact JSON files "slot-<slotId>.json" in the project's saves folder. A project folder
 * may come from anyone: a "saves" that is a link is never followed, a slot file that is a link is
 * not read, and a file larger than `maxSaveFileBytes` is listed as damaged without being read.
 */
export function createProjectSaveStorage(files: ProjectSaveFiles | null = installedFiles): SaveSlotStorage {
	const need = (): ProjectSaveFiles => {
		if (!files) throw new Error('The desktop file operations are not available for save storage');
		return files;
	};
	const savesDir = async (create: boolean): Promise<string | null> => {
		const fs = need();
		const folder = fs.activeProjectFolder();
		if (!folder) throw new Error(noProjectFolderText);
		const dir = await fs.join(await fs.projectDir(folder), savesDirName);
		if (!(await fs.exists(dir))) {
			if (!create) return null;
			await fs.mkdir(dir, { recursive: true });
			return dir;
		}
		const info = await fs.stat(dir);
		if (info.isSymlink) throw new Error(savesFolderLinkText);
		if (!info.isDirectory) throw new Error(savesFolderNotFolderText);
		return dir;
	};
	const filePath = async (dir: string, slotId: string, source?: string): Promise<string> =>
		need().join(dir, source === undefined ? slotFileName(slotId) : checkSourceFileName(source));
	/** The file's record or why not; null when there is no file. */
	const readFile = async (path: string): Promise<SaveReading | null> => {
		const fs = need();
		if (!(await fs.exists(path))) return null;
		const info = await fs.stat(path);
		if (info.isSymlink) return { damaged: saveFileLinkText };
		if (info.size > maxSaveFileBytes) return { damaged: saveTooLargeText };
		return readSaveRecord(await fs.readTextFile(path));
	};

	const storage: SaveSlotStorage = {
		async listSlots() {
			if (!files?.activeProjectFolder()) return [];
			try {
				const dir = await savesDir(false);
				if (!dir) return [];
				const found: StoredSave[] = [];
				for (const entry of await files.readDir(dir)) {
					const name = entry?.name;
					if (typeof name !== 'string' || !name.startsWith('slot-') || !name.endsWith('.json')) continue;
					if (entry.isFile === false && !entry.isSymlink) continue;
					const placeSlotId = slotIdOfFileName(name);
					let reading: SaveReading | null;
					try {
						reading = await readFile(await files.join(dir, name));
					} catch (error) {
						console.warn('[saves] Could not read the save file', name, error);
						reading = { damaged: 'The save file could not be read.' };
					}
					if (reading) found.push({ placeSlotId, place: name, reading });
				}
				return summariseStoredSaves(found);
			} catch (error) {
				console.warn('[saves] Could not list the save slots', error);
				return [];
			}
		},
		async save(slotId, record) {
			const name = slotFileName(slotId);
			const dir = (await savesDir(true))!;
			await need().writeTextFile(await need().join(dir, name), serialiseSaveRecord(record));
		},
		load: (slotId, source) => loadFrom(storage, slotId, source),
		async read(slotId, source) {
			checkSlotId(slotId);
			const dir = await savesDir(false);
			return dir ? readFile(await filePath(dir, slotId, source)) : null;
		},
		async delete(slotId, source) {
			checkSlotId(slotId);
			const dir = await savesDir(false);
			if (!dir) return;
			const path = await filePath(dir, slotId, source);
			const fs = need();
			if (await fs.exists(path)) await fs.remove(path);
		}
	};
	return storage;
}

// --- browser local storage -------------------------------------------------------------------------

/** The story id the local-storage keys are made from: `metadata.storyId`, or "unknown". */
export function localSaveStoryId(): string {
	const id = currentStory()?.metadata?.storyId;
	return typeof id === 'string' && id ? id : 'unknown';
}

export function localSaveRecordKey(storyId: string, slotId: string): string {
	return `qm-save-${storyId}-${slotId}`;
}

export function localSaveIndexKey(storyId: string): string {
	return `qm-save-index-${storyId}`;
}

/**
 * Slots in local storage: each record under "qm-save-<storyId>-<slotId>", and the slot ids in
 * the order first saved under "qm-save-index-<storyId>".
 */
export function createLocalSaveStorage(
	storage: () => Storage = () => localStorage,
	storyId: () => string = localSaveStoryId
): SaveSlotStorage {
	const readIndex = (id: string): string[] => {
		try {
			const list: unknown = JSON.parse(storage().getItem(localSaveIndexKey(id)) ?? '[]');
			return Array.isArray(list) ? list.filter((entry): entry is string => typeof entry === 'string') : [];
		} catch {
			return [];
		}
	};
	const writeIndex = (id: string, slots: string[]) =>
		storage().setItem(localSaveIndexKey(id), JSON.stringify(slots));

	const item = (id: string, slotId: string) => storage().getItem(localSaveRecordKey(id, slotId));

	const slots: SaveSlotStorage = {
		async listSlots() {
			const id = storyId();
			const found: StoredSave[] = [];
			for (const slotId of new Set(readIndex(id))) {
				if (!isValidSlotId(slotId)) continue;
				const text = item(id, slotId);
				if (text !== null) found.push({ placeSlotId: slotId, place: slotId, reading: readSaveRecord(text) });
			}
			return summariseStoredSaves(found);
		},
		async save(slotId, record) {
			checkSlotId(slotId);
			const id = storyId();
			storage().setItem(localSaveRecordKey(id, slotId), serialiseSaveRecord(record));
			const index = readIndex(id);
			if (!index.includes(slotId)) writeIndex(id, [...index, slotId]);
		},
		load: (slotId, source) => loadFrom(slots, slotId, source),
		async read(slotId, source) {
			checkSlotId(slotId);
			const text = item(storyId(), checkSlotId(source ?? slotId));
			return text === null ? null : readSaveRecord(text);
		},
		async delete(slotId, source) {
			checkSlotId(slotId);
			const place = checkSlotId(source ?? slotId);
			const id = storyId();
			storage().removeItem(localSaveRecordKey(id, place));
			writeIndex(
				id,
				readIndex(id).filter((entry) => entry !== place)
			);
		}
	};
	return slots;
}

// --- the page's choice ---------------------------------------------------------------------------

let chosen: SaveSlotStorage | null = null;

/**
 * The page's save storage, chosen on the first call: the project's saves folder inside the desktop
 * editor, local storage in a browser and in the standalone player.
 */
export function getSaveStorage(): SaveSlotStorage {
	chosen ??= installedFiles ? createProjectSaveStorage(installedFiles) : createLocalSaveStorage();
	return chosen;
}

/** Forgets the page's choice (tests). */
export function resetSaveStorageChoice(): void {
	chosen = null;
}
