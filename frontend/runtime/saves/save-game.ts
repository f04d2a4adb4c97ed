/**
 * Saving a running game to a slot and loading it back.
 *
 * A save snapshots the active map into `sceneSnapshots` and records every snapshot with the
 * player's position, the runtime variables and the background music. Loading restarts the game on
 * the saved map with the record pending: each map scene then rebuilds itself from its snapshot
 * instead of playing its initial actions (`restoreMapFromSnapshot`), and once the map's scene
 * exists the variables and the music are put back.
 */
import { derived, get, readable, writable, type Readable } from 'svelte/store';
import { activeMap, currentStory, mapExists, sceneSnapshots } from '$model';
import type { MapScene } from '../map-scene';
import { saveRecordVersion, type SaveRecord } from './save-record';
import { getSaveStorage } from './save-storage';
import { checkSlotId } from './slot-id';

/** The record being loaded while the game restarts, else null. */
export const pendingSaveRecord = writable<SaveRecord | null>(null);

export const noActiveSceneText = 'Cannot save: no active scene';

/** How long a load waits for the saved map's scene: as long as a restart waits. */
export const loadGameTimeoutMs = 10_000;

// The game framework loads with the first game, not with the pages that only name these functions.
const gameStart = () => import('../start-game');

// --- when saving is allowed ----------------------------------------------------------------------

const busyStores = writable<Readable<boolean>[]>([]);

/**
 * Adds a store that is true while saving must wait (dialogue or choices in progress, an action
 * list running); the result takes it away again.
 */
export function registerSaveBlocker(busy: Readable<boolean>): () => void {
	busyStores.update((list) => [...list, busy]);
	return () => busyStores.update((list) => list.filter((entry) => entry !== busy));
}

/** True when a map is active and nothing registered as a save blocker is in progress. */
export const canSave: Readable<boolean> = readable(false, (set) => {
	let inner = () => {};
	const outer = busyStores.subscribe((blockers) => {
		inner();
		inner = derived(
			[activeMap, ...blockers] as [Readable<string | null>, ...Readable<boolean>[]],
			([mapId, ...busy]) => !!mapId && !busy.some(Boolean)
		).subscribe(set);
	});
	return () => {
		outer();
		inner();
	};
});

// --- saving ----------------------------------------------------------------------------------

function storyIdOfCurrentStory(): string {
	const id = currentStory()?.metadata?.storyId;
	return typeof id === 'string' ? id : '';
}

/** The record of the running game now; the active map is snapshotted first. */
export async function buildSaveRecord(slotId: string, label: string): Promise<SaveRecord> {
	checkSlotId(slotId);
	const scene = activeMap.scene as MapScene | null;
	if (!scene) throw new Error(noActiveSceneText);
	const storyId = storyIdOfCurrentStory();
	await sceneSnapshots.snapshotScene(scene);
	const game = (await gameStart()).runningGame();
	return {
		version: saveRecordVersion,
		storyId,
		timestamp: Date.now(),
		slotId,
		label,
		activeMapId: scene.map?.id ?? scene.scene.key,
		playerPosition: { x: scene.player?.x ?? 0, y: scene.player?.y ?? 0 },
		variables: (game?.variables?.variables ?? []).map(({ id, value }) =>
			value === undefined ? { id } : { id, value }
		),
		activeBgMusicId: game?.musicManager?.activeBgMusicId ?? null,
		mapSnapshots: structuredClone(sceneSnapshots.getAll())
	};
}

/** Saves the running game to a slot ("Slot <slotId>" when the label is empty). */
export async function saveGame(slotId: string, label = ''): Promise<SaveRecord> {
	const record = await buildSaveRecord(slotId, label || `Slot ${slotId}`);
	await getSaveStorage().save(slotId, record);
	console.log('Game saved to slot:', slotId);
	return record;
}

// --- loading ---------------------------------------------------------------------------------

function nextAnimationFrame(): Promise<void> {
	return new Promise((resolve) => {
		if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => resolve());
		else setTimeout(resolve, 16);
	});
}

/**
 * Resolves true once the active map's scene exists and has finished creating (looked at once per
 * animation frame), false when that has not happened within `timeoutMs`.
 */
export async function waitForActiveSceneCreated(timeoutMs = loadGameTimeoutMs): Promise<boolean> {
	const began = Date.now();
	for (;;) {
		if (activeMap.scene) return true;
		if (Date.now() - began >= timeoutMs) return false;
		await nextAnimationFrame();
	}
}

/** Puts the record's variable values and music into the running game. */
export async function applySaveRecordState(record: SaveRecord): Promise<void> {
	const game = (await gameStart()).runningGame();
	if (!game) return;
	for (const saved of Array.isArray(record.variables) ? record.variables : []) {
		if (saved && saved.value !== undefined) game.variables?.set(saved.id, saved.value);
	}
	if (record.activeBgMusicId) game.musicManager?.setBgMusic({ audioId: record.activeBgMusicId });
}

export const emptySlotText = 'This save slot is empty.';
export const otherStoryText = 'This save belongs to another story.';
export const loadTimedOutText = 'The game did not reach the saved map in time.';
export const savedMapGoneText =
	'The map this save was made on is no longer in the story, so the game started at the starting map.';

/**
 * A load that went through (with what the player should know about it, if anything), or why it
 * did not.
 */
export type LoadOutcome = { ok: true; notice?: string } | { ok: false; reason: string };

/**
 * The record a load would start from, or why it cannot be loaded: an empty slot, a damaged record
 * or a record of another story. Nothing in the running game changes.
 */
export async function readSaveForLoading(
	slotId: string,
	source?: string
): Promise<{ record: SaveRecord } | { reason: string }> {
	const reading = await getSaveStorage().read(slotId, source);
	if (!reading) {
		console.warn('Save slot is empty:', slotId);
		return { reason: emptySlotText };
	}
	if ('damaged' in reading) {
		console.warn('[saves] Cannot load the save:', slotId, reading.damaged);
		return { reason: reading.damaged };
	}
	const { record } = reading;
	const currentId = storyIdOfCurrentStory();
	if (record.storyId && record.storyId !== currentId) {
		console.error('Save file belongs to a different story:', record.storyId, 'vs', currentId);
		return { reason: otherStoryText };
	}
	return { record };
}

/** Restarts the game from a record (see `readSaveForLoading`). */
export async function startFromSaveRecord(record: SaveRecord): Promise<LoadOutcome> {
	// A map removed since the save: the game starts at the starting map, and the player is told.
	const mapGone = !mapExists(record.activeMapId);
	if (mapGone) console.warn('[saves] The saved map is no longer in the story:', record.activeMapId);
	sceneSnapshots.loadAll(record.mapSnapshots ?? {});
	pendingSaveRecord.set(record);
	try {
		const { startGame } = await gameStart();
		await startGame(currentStory(), { initialMapId: record.activeMapId });
		if (!(await waitForActiveSceneCreated())) {
			console.error('Loading the save timed out waiting for the map scene:', record.activeMapId);
			return { ok: false, reason: loadTimedOutText };
		}
		await applySaveRecordState(record);
		return mapGone ? { ok: true, notice: savedMapGoneText } : { ok: true };
	} finally {
		pendingSaveRecord.set(null);
	}
}

/** Restarts the game from a slot's record (the one kept at `source` when given), or says why not. */
export async function tryLoadGame(slotId: string, source?: string): Promise<LoadOutcome> {
	const read = await readSaveForLoading(slotId, source);
	if ('reason' in read) return { ok: false, reason: read.reason };
	return startFromSaveRecord(read.record);
}

/** Restarts the game from the slot's record; true when it was loaded. */
export async function loadGame(slotId: string): Promise<boolean> {
	return (await tryLoadGame(slotId)).ok;
}

/** Whether a record waits to be loaded into the game being started. */
export function hasPendingSaveRecord(): boolean {
	return get(pendingSaveRecord) !== null;
}

// --- what the Save game and Load game actions do ---------------------------------------------------

/** Saves for the Save game action: failures are logged, never thrown. */
export async function saveGameFromAction(slotId: string, label?: string): Promise<void> {
	try {
		await saveGame(slotId, label ?? '');
	} catch (error) {
		console.error('Failed to save game:', error);
	}
}

/** Loads for the Load game action: failures are logged, never thrown. */
export async function loadGameFromAction(slotId: string): Promise<void> {
	try {
		if (!(await loadGame(slotId))) console.warn('Failed to load save slot:', slotId);
	} catch (error) {
		console.error('Failed to load game:', error);
	}
}
