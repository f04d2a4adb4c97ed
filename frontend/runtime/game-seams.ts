/**
 * What starting a game needs from outside the runtime: the open project and its asset files, the
 * page's crash handler, and the game-wide state other parts keep (dialogue, choices, the in-game
 * image list, a save waiting to be loaded).
 *
 * The runtime never imports the editor: the storage facade, the hub, the asset registry, the boot
 * code and the save system plug in here with `installGameSeams`. Each default does nothing, so a
 * game also runs without them (in the standalone player, and in tests), except the two that drop
 * the runtime's own dialogue and choices.
 */
import type { Story } from '$model';
import { cancelChoices } from './dialogue/choices';
import { cancelDialogue } from './dialogue/playback';

export interface ProjectAssetsSeam {
	/** The open project's folder name, or null when none is open. */
	activeProjectFolder(): string | null;
	/** The file names in a project's assets folder. */
	listAssetFiles(folder: string): Promise<string[]>;
	/** Every asset reference the story uses. */
	collectUsedAssetRefs(story: Story): string[];
	/** A URL the page can load for an asset file of a project, or null. */
	getAssetUrl(folder: string, reference: string): Promise<string | null>;
}

/**
 * A folder that is not a project but answers asset URLs itself (the asset-pack maker's workspace).
 * `loadAssetUrl` asks the source registered for a folder before the project assets.
 */
export interface FolderAssetUrlSource {
	getAssetUrl(reference: string): Promise<string | null>;
}

/** The part of a game the crash handler watches. */
export interface CrashWatchedGame {
	events: { once(event: 'destroy', handler: () => void): unknown };
}

export interface GameSessionSeam {
	/** Watches the game for uncaught errors. */
	installGameCrashHandler(game: CrashWatchedGame): void;
	cancelDialogue(): void;
	cancelChoices(): void;
	/** Empties the list of images shown by actions (the overlay's own store is the model's). */
	clearInGameImageList(): void;
	/** Whether a save record waits to be loaded into the game being started. */
	hasPendingSaveRecord(): boolean;
}

export interface GameSeams {
	projectAssets: ProjectAssetsSeam;
	session: GameSessionSeam;
}

const nothing = () => {};

export const defaultGameSeams: Readonly<GameSeams> = Object.freeze({
	projectAssets: {
		activeProjectFolder: () => null,
		listAssetFiles: async () => [],
		collectUsedAssetRefs: () => [],
		getAssetUrl: async () => null
	},
	session: {
		installGameCrashHandler: nothing,
		cancelDialogue,
		cancelChoices,
		clearInGameImageList: nothing,
		hasPendingSaveRecord: () => false
	}
});

export const gameSeams: GameSeams = { ...defaultGameSeams };

/** Plugs collaborators in; the result puts back the ones that were there before. */
export function installGameSeams(seams: Partial<GameSeams>): () => void {
	const before = { ...gameSeams };
	Object.assign(gameSeams, seams);
	return () => {
		Object.assign(gameSeams, before);
	};
}

const folderSources = new Map<string, FolderAssetUrlSource>();

/** Makes a folder answer its own asset URLs; the result removes it again. */
export function registerFolderAssetUrlSource(folder: string, source: FolderAssetUrlSource): () => void {
	folderSources.set(folder, source);
	return () => {
		if (folderSources.get(folder) === source) folderSources.delete(folder);
	};
}

export function folderAssetUrlSource(folder: string): FolderAssetUrlSource | undefined {
	return folderSources.get(folder);
}

/** Work that must be done before a game is built (loading a collaborator's code, say). */
export type GameStartPreparation = () => void | Promise<void>;

const preparations = new Set<GameStartPreparation>();

/**
 * Runs `prepare` before every game start (the editor loads the map editor this way, so pages that
 * never start a game never load it); the result removes it again.
 */
export function addGameStartPreparation(prepare: GameStartPreparation): () => void {
	preparations.add(prepare);
	return () => {
		preparations.delete(prepare);
	};
}

/** Runs every preparation; one that fails is logged and the game starts without it. */
export async function runGameStartPreparations(): Promise<void> {
	for (const prepare of [...preparations]) {
		try {
			await prepare();
		} catch (error) {
			console.error('[runtime] A game start preparation failed', error);
		}
	}
}
