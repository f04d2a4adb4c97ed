import { get, writable } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Story } from '$model/story';
import type { StorageBackend } from '$storage/types';
import { createProjectStorage } from '$storage/project-storage';
import { saveStatus, startAutosave, type Autosave } from './autosave';

interface Write {
	folder: string;
	at: number;
	storyName: unknown;
	/** The first map's name: an edit deep inside the story, made in place. */
	mapName: unknown;
	metadata: Record<string, unknown>;
}

/** A back-end that records each `story.json` write (as the bytes would be) and can fail or stall. */
function recordingBackend() {
	const writes: Write[] = [];
	let failNext = 0;
	let gate: Promise<void> | null = null;
	let running = 0;
	let overlapped = false;
	const backend = {
		async writeStoryData(folder: string, story: unknown) {
			running++;
			if (running > 1) overlapped = true;
			try {
				if (gate) await gate;
				if (failNext > 0) {
					failNext--;
					throw new Error('disk full');
				}
				const parsed = JSON.parse(JSON.stringify(story));
				writes.push({
					folder,
					at: Date.now(),
					storyName: parsed.storyName,
					mapName: parsed.maps?.[0]?.name,
					metadata: parsed.metadata
				});
			} finally {
				running--;
			}
		}
	} as unknown as StorageBackend;
	return {
		backend,
		writes,
		failNext: (n: number) => (failNext = n),
		stall: () => {
			let release = () => {};
			gate = new Promise((resolve) => (release = resolve));
			return () => {
				gate = null;
				release();
			};
		},
		overlapped: () => overlapped
	};
}

let recorder: ReturnType<typeof recordingBackend>;
let store: ReturnType<typeof writable<Story>>;
let autosave: Autosave;

function edit(name: string) {
	const story = get(store);
	story.storyName = name;
	store.set(story);
}

/** Renames the first map in place, as the editors change records deep inside the story. */
function editMap(name: string) {
	const story = get(store);
	story.maps[0].name = name;
	store.set(story);
}

beforeEach(() => {
	vi.useFakeTimers({ now: 0 });
	vi.spyOn(console, 'log').mockImplementation(() => {});
	vi.spyOn(console, 'error').mockImplementation(() => {});
	recorder = recordingBackend();
	const storage = createProjectStorage(() => recorder.backend);
	store = writable({
		storyName: 'start',
		maps: [{ id: 'm', name: 'Meadow' }],
		metadata: { storyId: 'abc' }
	} as unknown as Story);
	saveStatus.set('idle');
	autosave = startAutosave('qm_0000abcd_game', {
		store,
		write: (folder, story) => storage.writeStoryData(folder, story)
	});
});

afterEach(async () => {
	await autosave.destroy();
	vi.useRealTimers();
	vi.restoreAllMocks();
});

describe('autosave', () => {
	it('writes the first change at once and the last change of the quiet window when it closes', async () => {
		await vi.advanceTimersByTimeAsync(5000);
		expect(recorder.writes).toEqual([]); // the subscription's own notification is no change
		const t0 = Date.now();
		const seen = () => recorder.writes.map((w) => [w.at - t0, w.storyName]);

		edit('first');
		await vi.advanceTimersByTimeAsync(300);
		edit('second');
		await vi.advanceTimersByTimeAsync(0);
		expect(seen()).toEqual([[0, 'first']]);

		await vi.advanceTimersByTimeAsync(700);
		expect(seen()).toEqual([
			[0, 'first'],
			[1000, 'second']
		]);
		// Stamped with the save time and the versions; the store's own story is not changed.
		expect(recorder.writes[1].metadata).toEqual({
			storyId: 'abc',
			lastUpdated: t0 + 1000,
			qmMakerVersion: '0.25.0',
			schemaVersion: 3
		});
		expect(get(store).metadata).toEqual({ storyId: 'abc' });

		// Nothing changed since: the next window writes nothing.
		await vi.advanceTimersByTimeAsync(3000);
		expect(recorder.writes).toHaveLength(2);

		// A change after the window has closed is written at once again.
		edit('third');
		await vi.advanceTimersByTimeAsync(0);
		expect(seen().at(-1)).toEqual([4000, 'third']);
	});

	it('shows "error" after a failed write until a later write succeeds', async () => {
		recorder.failNext(1);
		edit('lost');
		await vi.advanceTimersByTimeAsync(0);
		expect(get(saveStatus)).toBe('error');
		expect(recorder.writes).toEqual([]);

		await vi.advanceTimersByTimeAsync(1500);
		expect(get(saveStatus)).toBe('error'); // not tried again yet

		edit('kept');
		expect(get(saveStatus)).toBe('saving');
		await vi.advanceTimersByTimeAsync(0);
		expect(get(saveStatus)).toBe('idle');
		expect(recorder.writes.map((w) => w.storyName)).toEqual(['kept']);
	});

	it('tries a failed save again on its own, waiting longer each time, until one succeeds', async () => {
		recorder.failNext(5);
		edit('unsaved');
		const tries: number[] = [];
		const t0 = Date.now();
		const watch = saveStatus.subscribe((status) => status === 'saving' && tries.push(Date.now() - t0));
		await vi.advanceTimersByTimeAsync(0);
		expect(get(saveStatus)).toBe('error');
		// 2 s, 5 s, 10 s, then every 30 s.
		await vi.advanceTimersByTimeAsync(2000 + 5000 + 10_000 + 30_000 + 29_000);
		expect(recorder.writes).toEqual([]);
		expect(get(saveStatus)).toBe('error');
		await vi.advanceTimersByTimeAsync(1000);
		watch();
		expect(tries).toEqual([0, 2000, 7000, 17_000, 47_000, 77_000]);
		expect(recorder.writes.map((w) => w.storyName)).toEqual(['unsaved']);
		expect(get(saveStatus)).toBe('idle');
		// Written once it went through: no more tries.
		await vi.advanceTimersByTimeAsync(60_000);
		expect(recorder.writes).toHaveLength(1);
	});

	it('stops trying again once halted', async () => {
		recorder.failNext(1);
		edit('unsaved');
		await vi.advanceTimersByTimeAsync(0);
		await autosave.halt();
		await vi.advanceTimersByTimeAsync(60_000);
		expect(recorder.writes).toEqual([]);
	});

	it('never overlaps writes, and stays "saving" until its own last write has finished', async () => {
		const release = recorder.stall();
		edit('slow');
		await vi.advanceTimersByTimeAsync(400);
		edit('queued');
		await vi.advanceTimersByTimeAsync(2000); // the trailing save starts while the first still runs
		expect(get(saveStatus)).toBe('saving');
		expect(recorder.writes).toEqual([]);

		release();
		await vi.advanceTimersByTimeAsync(0);
		expect(recorder.overlapped()).toBe(false);
		expect(recorder.writes.map((w) => w.storyName)).toEqual(['slow', 'queued']);
		expect(get(saveStatus)).toBe('idle');
	});

	it('an undo made while a slow write waits still reaches the disk, though that write took a later state', async () => {
		const release = recorder.stall();
		editMap('one');
		await vi.advanceTimersByTimeAsync(400);
		editMap('two');
		await vi.advanceTimersByTimeAsync(600); // the trailing save of "two" queues behind the slow write
		editMap('three');
		release();
		await vi.advanceTimersByTimeAsync(0);
		// The waiting writes took the story as it was when they ran.
		expect(recorder.writes.map((w) => w.mapName)).toEqual(['three', 'three']);
		// "three" is taken back to "two", the content the second save was decided on: the disk must
		// end at "two" again.
		editMap('two');
		await vi.advanceTimersByTimeAsync(5000);
		expect(recorder.writes.at(-1)?.mapName).toBe('two');
		// A story that stays unchanged during its write is not written again.
		const count = recorder.writes.length;
		editMap('two');
		await vi.advanceTimersByTimeAsync(5000);
		expect(recorder.writes).toHaveLength(count);
	});

	it('writes a pending change when flushed or when the workspace is left, and nothing after', async () => {
		edit('one');
		await vi.advanceTimersByTimeAsync(100);
		edit('two');
		await autosave.flush();
		expect(recorder.writes.map((w) => [w.at, w.storyName])).toEqual([
			[0, 'one'],
			[100, 'two']
		]);

		await vi.advanceTimersByTimeAsync(100);
		edit('three');
		await autosave.destroy();
		expect(recorder.writes.map((w) => w.storyName)).toEqual(['one', 'two', 'three']);

		edit('after');
		await vi.advanceTimersByTimeAsync(5000);
		expect(recorder.writes).toHaveLength(3);
	});

	it('paused, writes what was pending and nothing more until resumed, then into the folder it is given', async () => {
		const release = recorder.stall();
		edit('running');
		await vi.advanceTimersByTimeAsync(200);
		edit('pending');
		let paused = false;
		const pausing = autosave.pause().then(() => (paused = true));
		await vi.advanceTimersByTimeAsync(0);
		expect(paused).toBe(false); // waits for the running write and the pending one
		release();
		await pausing;
		expect(recorder.writes.map((w) => w.storyName)).toEqual(['running', 'pending']);

		// While paused: no window, no flush, no page-hide write reaches the old folder.
		edit('while paused');
		await vi.advanceTimersByTimeAsync(5000);
		await autosave.flush();
		expect(recorder.writes).toHaveLength(2);

		autosave.resume('qm_0000abcd_renamed');
		await vi.advanceTimersByTimeAsync(0);
		edit('after');
		await vi.advanceTimersByTimeAsync(1000);
		expect(recorder.writes.slice(2).map((w) => [w.folder, w.storyName])).toEqual([
			['qm_0000abcd_renamed', 'while paused'],
			['qm_0000abcd_renamed', 'after']
		]);
	});

	it('halted, waits for the running write and never writes again, not even when destroyed', async () => {
		const release = recorder.stall();
		edit('running');
		await vi.advanceTimersByTimeAsync(100);
		edit('dropped');
		let halted = false;
		const halting = autosave.halt().then(() => (halted = true));
		await vi.advanceTimersByTimeAsync(0);
		expect(halted).toBe(false);
		release();
		await halting;

		edit('later');
		autosave.resume();
		await autosave.flush();
		await autosave.destroy();
		await vi.advanceTimersByTimeAsync(5000);
		expect(recorder.writes.map((w) => w.storyName)).toEqual(['running']);
	});

	it('warns and writes nothing when the store holds no story', async () => {
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		const empty = writable<Story | null>({} as Story);
		const write = vi.fn(async () => {});
		const other = startAutosave('f', { store: empty, write });
		empty.set(null);
		await vi.advanceTimersByTimeAsync(0);
		expect(write).not.toHaveBeenCalled();
		expect(warn).toHaveBeenCalledWith('handleAutoSave: no current story');
		await other.destroy();
	});
});
