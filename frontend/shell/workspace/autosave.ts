/**
 * The workspace's autosave: the open story is written back to its project folder after every
 * change, at most once per quiet window. The first change of a window is written at once; the
 * last state reached inside the window is written when it closes, so no edit waits for another
 * one to reach the disk. Saves never overlap: each waits for the one before it.
 */
import { get, writable, type Readable } from 'svelte/store';
import type { Story } from '$model/story';
import { storyStore } from '$model/stores/story-store';
import { ProjectStorage } from '$storage/project-storage';

export type SaveStatus = 'idle' | 'saving' | 'error';

/** "saving" while a write runs, "error" after a failed one until the next good one. */
export const saveStatus = writable<SaveStatus>('idle');

export const autosaveQuietMs = 1000;

export interface AutosaveOptions {
	store?: Readable<Story | null | undefined>;
	write?: (folder: string, story: Story) => Promise<void>;
	quietMs?: number;
	now?: () => number;
}

export interface Autosave {
	/** Writes a change that still waits for its window to close; resolves once every save ended. */
	flush(): Promise<void>;
	/** Stops listening and writes what is pending; resolves once every save ended. */
	destroy(): Promise<void>;
}

export function startAutosave(folder: string, options: AutosaveOptions = {}): Autosave {
	const store = options.store ?? storyStore;
	const write = options.write ?? ((target, story) => ProjectStorage.writeStoryData(target, story));
	const quietMs = options.quietMs ?? autosaveQuietMs;
	const now = options.now ?? Date.now;

	let window: ReturnType<typeof setTimeout> | null = null;
	let dirty = false;
	let stopped = false;
	let inFlight = 0;
	let chain: Promise<void> = Promise.resolve();

	function save(): void {
		dirty = false;
		const story = get(store);
		if (!story) {
			console.warn('handleAutoSave: no current story');
			return;
		}
		inFlight++;
		saveStatus.set('saving');
		chain = chain.then(async () => {
			let failed = false;
			try {
				const metadata = { ...(story.metadata ?? {}), lastUpdated: now() };
				await write(folder, { ...story, metadata } as Story);
				console.log('Auto-saved project:', folder);
			} catch (error) {
				failed = true;
				console.error('handleAutoSave: writeStoryData failed', error);
			}
			inFlight--;
			if (failed) saveStatus.set('error');
			else if (inFlight === 0) saveStatus.set('idle');
		});
	}

	function openWindow(): void {
		window = setTimeout(() => {
			window = null;
			if (dirty && !stopped) {
				save();
				openWindow();
			}
		}, quietMs);
	}

	let first = true;
	const unsubscribe = store.subscribe(() => {
		if (first) {
			first = false;
			return;
		}
		if (stopped) return;
		dirty = true;
		if (window === null) {
			save();
			openWindow();
		}
	});

	function flush(): Promise<void> {
		if (dirty) {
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
			if (window !== null) clearTimeout(window);
			window = null;
			return done;
		}
	};
}
