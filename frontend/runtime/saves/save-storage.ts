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
import {
	parseSaveRecord,
	serialiseSaveRecord,
	summariseSaveRecord,
	type SaveRecord,
	type SaveSlotSummary
} from './save-record';
import { checkSlotId, isValidSlotId } from './slot-id';

export interface SaveSlotStorage {
	listSlots(): Promise<SaveSlotSummary[]>;
	save(slotId: string, record: SaveRecord): Promise<void>;
	/** The slot's record, or null when the slot is empty, unreadable or of another version. */
	load(slotId: string): Promise<SaveRecord | null>;
	delete(slotId: string): Promise<void>;
}

// --- the project's saves folder ------------------------------------------------------------------

/** One entry of a folder listing. */
export interface SaveFolderEntry {
	name: string;
	isFile?: boolean;
}

/** The file operations and project folder the desktop back-end works with. */
export interface ProjectSaveFiles {
	/** The open project's folder name; null or empty when none is open. */
	activeProjectFolder(): string | null;
	/** The absolute path of a project folder. */
	projectDir(folder: string): Promise<string>;
	join(...parts: string[]): Promise<string>;
	exists(path: string): Promise<boolean>;
	mkdir(path: string, options: { recursive: boolean }): Promise<void>;
	readDir(path: string): Promise<SaveFolderEntry[]>;
	readTextFile(path: string): Promise<string>;
	/** Creates or replaces the file in one step (never leaves half a file). */
	writeTextFile(path: string, contents: string): Promise<void>;
	remove(path: string): Promise<void>;
}

export const savesDirName = 'saves';
export const noProjectFolderText = 'No active project folder for save storage';

/** The file name of a slot: the whole slot id after the prefix ("slot-1" → "slot-slot-1.json"). */
export function slotFileName(slotId: string): string {
	return `slot-${checkSlotId(slotId)}.json`;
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

/** Slots as compact JSON files "slot-<slotId>.json" in the project's saves folder. */
export function createProjectSaveStorage(files: ProjectSaveFiles | null = installedFiles): SaveSlotStorage {
	const need = (): ProjectSaveFiles => {
		if (!files) throw new Error('The desktop file operations are not available for save storage');
		return files;
	};
	const savesDir = async (): Promise<string> => {
		const fs = need();
		const folder = fs.activeProjectFolder();
		if (!folder) throw new Error(noProjectFolderText);
		const dir = await fs.join(await fs.projectDir(folder), savesDirName);
		if (!(await fs.exists(dir))) await fs.mkdir(dir, { recursive: true });
		return dir;
	};
	const slotPath = async (slotId: string): Promise<string> => {
		const name = slotFileName(slotId);
		return need().join(await savesDir(), name);
	};

	return {
		async listSlots() {
			if (!files?.activeProjectFolder()) return [];
			try {
				const dir = await savesDir();
				const slots: SaveSlotSummary[] = [];
				for (const entry of await files.readDir(dir)) {
					const name = entry?.name;
					if (typeof name !== 'string' || !name.startsWith('slot-') || !name.endsWith('.json')) continue;
					if (entry.isFile === false) continue;
					try {
						const record = parseSaveRecord(await files.readTextFile(await files.join(dir, name)));
						if (record && isValidSlotId(record.slotId)) slots.push(summariseSaveRecord(record));
					} catch (error) {
						console.warn('[saves] Skipping unreadable save file', name, error);
					}
				}
				return slots;
			} catch (error) {
				console.warn('[saves] Could not list the save slots', error);
				return [];
			}
		},
		async save(slotId, record) {
			const path = await slotPath(slotId);
			await need().writeTextFile(path, serialiseSaveRecord(record));
		},
		async load(slotId) {
			const path = await slotPath(slotId);
			const fs = need();
			if (!(await fs.exists(path))) return null;
			return parseSaveRecord(await fs.readTextFile(path));
		},
		async delete(slotId) {
			const path = await slotPath(slotId);
			const fs = need();
			if (await fs.exists(path)) await fs.remove(path);
		}
	};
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

	return {
		async listSlots() {
			const id = storyId();
			const slots: SaveSlotSummary[] = [];
			for (const slotId of readIndex(id)) {
				if (!isValidSlotId(slotId)) continue;
				const record = parseSaveRecord(storage().getItem(localSaveRecordKey(id, slotId)));
				if (record) slots.push(summariseSaveRecord(record));
			}
			return slots;
		},
		async save(slotId, record) {
			checkSlotId(slotId);
			const id = storyId();
			storage().setItem(localSaveRecordKey(id, slotId), serialiseSaveRecord(record));
			const index = readIndex(id);
			if (!index.includes(slotId)) writeIndex(id, [...index, slotId]);
		},
		async load(slotId) {
			checkSlotId(slotId);
			return parseSaveRecord(storage().getItem(localSaveRecordKey(storyId(), slotId)));
		},
		async delete(slotId) {
			checkSlotId(slotId);
			const id = storyId();
			storage().removeItem(localSaveRecordKey(id, slotId));
			writeIndex(
				id,
				readIndex(id).filter((entry) => entry !== slotId)
			);
		}
	};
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
