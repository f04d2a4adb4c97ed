/**
 * The workspace's autosave: the open story is written back to its project folder after every
 * change, at most once per quiet window. The first change of a window is written at once; the
 * last state reached inside the window is written when it closes, so no edit waits for another
 * one to reach the disk. Saves never overlap: each waits for the one before it. A failed save is
 * tried again on its own, after `autosaveRetryMs` (the last delay repeats) until one succeeds.
 */
import { getContext, setContext } from 'svelte';
import { get, writable, type Readable } from 'svelte/store';
import type { Story } from '$model/story';
import { storyStore } from '$model/stores/story-store';
import { ProjectStorage } from '$storage/project-storage';
import { prepareStoryBytes, storyBytesPending } from '$storage/story-bytes';
import { createSaveStamps, storyContent, type SaveStampDecision, type SaveStamps } from './save-stamps';

export type SaveStatus = 'idle' | 'saving' | 'error';

/** "saving" while a write runs, "error" after a failed one until the next good one. */
export const saveStatus = writable<SaveStatus>('idle');

export const autosaveQuietMs = 1000;

/** Delays before the tries after a failed save; the last one repeats while saves keep failing. */
export const autosaveRetryMs = [2000, 5000, 10_000, 30_000] as const;

export interface AutosaveOptions {
	store?: Readable<Story | null | undefined>;
	write?: (folder: string, story: Story) => Promise<void>;
	/** Work ahead of the first save, started with the autosave (see `prepareFirstSave`). */
	prepare?: (folder: string, story: Story) => Promise<void>;
	quietMs?: number;
	now?: () => number;
}

/**
 * Serialises the open story ahead of its first save, in the background and in small steps, so
 * the first edit of a large story is saved as quickly as later ones; answers when that is done. A
 * failure only logs: the save itself does the work then.
 */
function prepareFirstSave(
	folder: string,
	story: Story | null | undefined,
	prepare: (folder: string, story: Story) => Promise<void>
): Promise<void> {
	if (!story) return Promise.resolve();
	return prepare(folder, story).catch((error) =>
		console.warn('[autosave] could not prepare the first save', error)
	);
}

/**
 * The save stamps of the story as opened. Its content is taken at once when that is cheap (its
 * map bytes are held, or it is not the open story); a large open story's content is taken once its
 * maps are serialised in the background, if nothing changed meanwhile (else it stays unknown, and
 * nothing counts as brought back to it).
 */
function openedStamps(
	opened: Story | null | undefined,
	prepared: Promise<void>,
	unchanged: () => boolean
): SaveStamps {
	if (!storyBytesPending(opened)) return createSaveStamps(opened);
	const stamps = createSaveStamps(opened, true);
	void prepared.then(() => {
		if (unchanged()) stamps.opened(storyContent(opened));
	});
	return stamps;
}

export interface Autosave {
	/** Writes a change that still waits for its window to close; resolves once every save ended. */
	flush(): Promise<void>;
	/** Stops listening and writes what is pending; resolves once every save ended. */
	destroy(): Promise<void>;
	/**
	 * Holds saving back (for work on the folder itself): writes what is pending, then saves nothing
	 * until `resume`, and resolves once every save ended. Changes made meanwhile wait.
	 */
	pause(): Promise<void>;
	/** Saves again, into `folder` when given (the project moved); a change made meanwhile is written now. */
	resume(folder?: string): void;
	/** Never writes again (the folder is gone): what is pending is dropped; resolves once every save ended. */
	halt(): Promise<void>;
}

export function startAutosave(startFolder: string, options: AutosaveOptions = {}): Autosave {
	let folder = startFolder;
	const store = options.store ?? storyStore;
	const write = options.write ?? ((target, story) => ProjectStorage.writeStoryData(target, story));
	const prepare = options.prepare ?? ((target, story) => ProjectStorage.prepareStoryWrite(target, story));
	const quietMs = options.quietMs ?? autosaveQuietMs;
	const now = options.now ?? Date.now;

	let window: ReturnType<typeof setTimeout> | null = null;
	let dirty = false;
	let stopped = false;
	let paused = false;
	let inFlight = 0;
	let chain: Promise<void> = Promise.resolve();
	let retry: ReturnType<typeof setTimeout> | null = null;
	let failures = 0;
	// The last save failed: the story still has to be written, changed or not.
	let unsaved = false;
	// Set from the story as the autosave found it (the first notification).
	let stamps: SaveStamps = createSaveStamps(null);
	let changes = 0;

	function save(): void {
		dirty = false;
		const story = get(store);
		if (!story) {
			console.warn('handleAutoSave: no current story');
			return;
		}
		const at = now();
		const target = folder;
		// A large story not serialised yet is, in short tasks, before its content is compared.
		if (storyBytesPending(story)) {
			chain = chain.then(async () => {
				await prepareStoryBytes(story);
				const decidedAt = changes;
				const stamp = stamps.next(story, at);
				if (stamp) await writeStamped(target, story, stamp, decidedAt);
			});
			return;
		}
		// Nothing new to write (an edit and its undo): "Last edited" stays as it is.
		const decidedAt = changes;
		const stamp = stamps.next(story, at);
		if (!stamp) return;
		inFlight++;
		saveStatus.set('saving');
		chain = chain.then(() => writeStamped(target, story, stamp, decidedAt, true));
	}

	/**
	 * Writes the story with its stamp (the saves before it have ended), decided when `changes` was
	 * `decidedAt`; `counted` when already in flight.
	 */
	async function writeStamped(
		target: string,
		story: Story,
		stamp: SaveStampDecision,
		decidedAt: number,
		counted = false
	) {
		if (!counted) {
			inFlight++;
			saveStatus.set('saving');
		}
		let failed = false;
		try {
			const metadata = { ...(story.metadata ?? {}), lastUpdated: stamp.lastUpdated };
			await write(target, { ...story, metadata } as Story);
			// The editors change the story in place, and the write reads it when it runs (it may
			// wait for an earlier one): after a change made meanwhile, what reached the disk is not
			// known to be the content decided on. Kept as what the disk holds, it would make a later save of
			// that content (an undo back to it) look like nothing new, and never reach the disk.
			if (changes !== decidedAt) stamps.forget();
			console.log('Auto-saved project:', target);
		} catch (error) {
			failed = true;
			stamps.failed();
			console.error('handleAutoSave: writeStoryData failed', error);
		}
		inFlight--;
		if (failed) {
			saveStatus.set('error');
			failures++;
			unsaved = true;
			scheduleRetry();
		} else {
			failures = 0;
			unsaved = false;
			if (inFlight === 0) saveStatus.set('idle');
		}
	}

	function scheduleRetry(): void {
		if (retry !== null || stopped) return;
		const delay = autosaveRetryMs[Math.min(failures, autosaveRetryMs.length) - 1];
		retry = setTimeout(() => {
			retry = null;
			if (!unsaved || stopped || paused) return;
			save();
			if (window === null) openWindow();
		}, delay);
	}

	function cancelRetry(): void {
		if (retry !== null) clearTimeout(retry);
		retry = null;
	}

	function openWindow(): void {
		window = setTimeout(() => {
			window = null;
			if (dirty && !stopped && !paused) {
				save();
				openWindow();
			}
		}, quietMs);
	}

	let first = true;
	const unsubscribe = store.subscribe((opened) => {
		if (first) {
			first = false;
			stamps = openedStamps(opened, prepareFirstSave(folder, opened, prepare), () => changes === 0);
			return;
		}
		changes++;
		if (stopped) return;
		dirty = true;
		if (window === null && !paused) {
			save();
			openWindow();
		}
	});

	function cancelWindow(): void {
		if (window !== null) clearTimeout(window);
		window = null;
	}

	function flush(): Promise<void> {
		if ((dirty || unsaved) && !paused) {
			if (window !== null) clearTimeout(window);
			window = null;
			save();
			if (!stopped) openWindow();
		}
		return chain;
	}

	return {
		flush,
		destroy() {
			unsubscribe();
			const done = flush();
			stopped = true;
			cancelWindow();
			cancelRetry();
			return done;
		},
		pause() {
			const done = flush();
			paused = true;
			cancelWindow();
			return done;
		},
		resume(next) {
			if (next !== undefined) folder = next;
			paused = false;
			if (stopped) return;
			if ((dirty || unsaved) && window === null) {
				save();
				openWindow();
			}
		},
		halt() {
			unsubscribe();
			stopped = true;
			dirty = false;
			cancelWindow();
			cancelRetry();
			return chain;
		}
	};
}

const autosaveContextKey = Symbol('autosave');

/** Gives the pages below the workspace its running autosave (null before it starts). */
export function provideAutosave(current: () => Autosave | null): void {
	setContext(autosaveContextKey, current);
}

/** The workspace's running autosave, as the pages below it see it. */
export function useAutosave(): () => Autosave | null {
	return getContext<(() => Autosave | null) | undefined>(autosaveContextKey) ?? (() => null);
}
