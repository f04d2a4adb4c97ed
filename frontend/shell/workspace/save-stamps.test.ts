import { get, writable } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Story } from '$model/story';
import { startAutosave, type Autosave } from './autosave';
import { createSaveStamps, sameContent, storyContent } from './save-stamps';

const opened = (): Story =>
	({
		storyName: 'Dead Friend',
		metadata: { storyId: 'dfh7wren', lastUpdated: 1000, qmMakerVersion: '0.9.0', schemaVersion: 3 },
		maps: [{ id: 'm', terrainLayers: [{ id: 'l', terrainGrid: { '1': { '1': 'floor' } } }] }]
	}) as unknown as Story;

describe('the content a save compares', () => {
	it('leaves out only the stamps a save adds', () => {
		const story = opened();
		const restamped = { ...story, metadata: { ...story.metadata, lastUpdated: 5, qmMakerVersion: '1.0.0' } };
		expect(sameContent(storyContent(restamped as Story), storyContent(story))).toBe(true);
		const renamed = { ...story, metadata: { ...story.metadata, storyId: 'other' } };
		expect(sameContent(storyContent(renamed as Story), storyContent(story))).toBe(false);
		// A key of that name elsewhere in the story counts.
		const nested = { ...story, gameConfig: { lastUpdated: 7 } };
		expect(sameContent(storyContent(nested as unknown as Story), storyContent(story))).toBe(false);
		expect(storyContent(null)).toBeNull();
	});

	it('compares contents piece by piece', () => {
		const bytes = (...texts: string[]) => texts.map((text) => new TextEncoder().encode(text));
		const cases: [string, Uint8Array[] | null, Uint8Array[] | null, boolean][] = [
			['equal pieces, other objects', bytes('{', '"a": 1', '}'), bytes('{', '"a": 1', '}'), true],
			['a piece of another length', bytes('{', '"a": 1', '}'), bytes('{', '"a": 10', '}'), false],
			['a piece of the same length', bytes('{', '"a": 1', '}'), bytes('{', '"a": 2', '}'), false],
			['another number of pieces', bytes('{', '"a": 1', '}'), bytes('{', '"a": 1}'), false],
			['no content', null, bytes('{}'), false],
			['neither', null, null, false]
		];
		for (const [name, a, b, same] of cases) expect(sameContent(a, b), name).toBe(same);
		const held = bytes('x'.repeat(100));
		expect(sameContent(held, held)).toBe(true);
	});

	it('keeps the opened time for the opened content, and a fresh time otherwise', () => {
		const stamps = createSaveStamps(opened());
		const changed = { ...opened(), storyName: 'Dead Friends' } as Story;
		expect(stamps.next(opened(), 9000)).toBeNull();
		const first = stamps.next(changed, 2000)!;
		expect(first.lastUpdated).toBe(2000);
		expect(stamps.next(changed, 3000)).toBeNull();
		expect(stamps.next(opened(), 4000)!.lastUpdated).toBe(1000);
		// After a failed write anything is written again.
		stamps.failed();
		expect(stamps.next(changed, 5000)!.lastUpdated).toBe(5000);
	});
});

describe('the autosave writes only what changed', () => {
	let store: ReturnType<typeof writable<Story>>;
	let autosave: Autosave;
	let writes: { lastUpdated: unknown; cell: unknown }[];

	beforeEach(() => {
		vi.useFakeTimers();
		vi.setSystemTime(50_000);
		store = writable(opened());
		writes = [];
		autosave = startAutosave('qm_dfh7wren_dead-friend', {
			store,
			quietMs: 1000,
			write: async (_folder, story) => {
				const saved = JSON.parse(JSON.stringify(story));
				writes.push({
					lastUpdated: saved.metadata.lastUpdated,
					cell: saved.maps[0].terrainLayers[0].terrainGrid['2']
				});
			}
		});
	});
	afterEach(async () => {
		await autosave.destroy();
		vi.useRealTimers();
	});

	/** Paints (or, with null, takes back) one cell, in place, as the map editor does. */
	function paint(cell: string | null) {
		const story = get(store) as unknown as {
			maps: { terrainLayers: { terrainGrid: Record<string, unknown> }[] }[];
		};
		const grid = story.maps[0].terrainLayers[0].terrainGrid;
		if (cell === null) delete grid['2'];
		else grid['2'] = { '2': cell };
		store.set(story as unknown as Story);
	}

	it('a stroke and its undo inside one quiet window: the stroke is saved, the undo goes back to the opened time', async () => {
		paint('wall');
		await vi.advanceTimersByTimeAsync(300);
		paint(null);
		await vi.advanceTimersByTimeAsync(1000);
		await autosave.flush();
		expect(writes).toEqual([
			{ lastUpdated: 50_000, cell: { '2': 'wall' } },
			{ lastUpdated: 1000, cell: undefined }
		]);
	});

	it('a change that ends as it was written is not written again; a real change is', async () => {
		paint('wall');
		await vi.advanceTimersByTimeAsync(300);
		// Inside the quiet window: changed and changed back to what was written at its start.
		paint('floor');
		paint('wall');
		await vi.advanceTimersByTimeAsync(1500);
		expect(writes).toHaveLength(1);
		paint('grass');
		await vi.advanceTimersByTimeAsync(1500);
		expect(writes).toHaveLength(2);
		expect(writes.at(-1)).toEqual({ lastUpdated: 52_000, cell: { '2': 'grass' } });
	});

	it('an edit taken back to what was written, while the edit still waits to be written, is written last', async () => {
		await autosave.destroy();
		// The second write is slow: it ends only after the edit is taken back.
		let finishSlow = () => {};
		const slow = new Promise<void>((resolve) => (finishSlow = resolve));
		autosave = startAutosave('qm_dfh7wren_dead-friend', {
			store,
			quietMs: 1000,
			write: async (_folder, story) => {
				const cell = JSON.parse(JSON.stringify(story)).maps[0].terrainLayers[0].terrainGrid['2'];
				if (writes.length === 1) await slow;
				writes.push({ lastUpdated: story.metadata?.lastUpdated, cell });
			}
		});
		paint('wall');
		await vi.advanceTimersByTimeAsync(300);
		paint('floor');
		await vi.advanceTimersByTimeAsync(1000);
		// "wall" is written; "floor" is being written. Back to "wall" before that ends.
		paint('wall');
		await vi.advanceTimersByTimeAsync(1500);
		finishSlow();
		await autosave.flush();
		expect(writes.map((write) => write.cell)).toEqual([{ '2': 'wall' }, { '2': 'floor' }, { '2': 'wall' }]);
	});

	it('a store notification without a change writes nothing at all', async () => {
		store.set(get(store));
		await vi.advanceTimersByTimeAsync(1500);
		await autosave.flush();
		expect(writes).toEqual([]);
	});
});
