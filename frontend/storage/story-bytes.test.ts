import { afterEach, describe, expect, it, vi } from 'vitest';
import type { StoryMap } from '$model/map';
import { storyMaps } from '$model/stores/story-maps';
import { currentStory, editStory, storyStore } from '$model/stores/story-store';
import type { Story } from '$model/story';
import { serializeStory } from './layout';
import { jsonTextPieces, prepareStoryBytes, storyBytes, storyBytesPending } from './story-bytes';

const decoder = new TextDecoder();
const text = (story: unknown) => {
	const { pieces, byteLength } = storyBytes(story);
	const joined = new Uint8Array(byteLength);
	let at = 0;
	for (const piece of pieces) {
		joined.set(piece, at);
		at += piece.byteLength;
	}
	expect(at).toBe(byteLength);
	return decoder.decode(joined);
};

/** The piece holding a map record's bytes (it begins with the record's "{"). */
const pieceOf = (story: unknown, id: string) =>
	storyBytes(story).pieces.find((piece) => decoder.decode(piece).includes(`"id": "${id}"`));

const map = (id: string, extra: Record<string, unknown> = {}) =>
	({
		id,
		name: id,
		terrainLayers: [{ id: 'l', terrainGrid: { 0: { 0: 'grass' } } }],
		...extra
	}) as unknown as StoryMap;

afterEach(() => storyStore.set({ maps: [] } as unknown as Story));

describe('story bytes', () => {
	const fn = () => 1;
	const cases: [string, unknown][] = [
		['an empty record', {}],
		['no maps', { storyName: 'x', metadata: { schemaVersion: 3 } }],
		['an empty map list', { storyName: 'x', maps: [] }],
		['maps not first or last', { a: 1, maps: [map('m1'), map('m2')], z: [1, { b: [] }] }],
		['odd entries of the map list', { maps: [null, 3, 'x', [], [1, [2]], undefined, fn, map('m1')] }],
		['members JSON leaves out', { a: undefined, f: fn, s: Symbol('s'), maps: [map('m')], n: null }],
		['keys that need quoting, numeric keys first', { 'q"\n': 1, 2: 'two', 1: 'one', maps: [map('m')] }],
		[
			'text of every kind',
			{
				maps: [map('m', { name: 'é 🎲 \u2028 \u0000 \ud800 <b>"\\' })],
				storyName: 'line\nbreak\ttab'
			}
		],
		['numbers', { maps: [map('m', { n: [0, -0, Infinity, NaN, 1.5e-7, 2 ** 60] })] }],
		['a long member', { maps: [], images: Array.from({ length: 500 }, (_, i) => ({ id: `i${i}` })) }],
		['maps not a list', { maps: { a: map('a') } }],
		['a member with toJSON', { maps: [map('m')], when: new Date(0) }],
		['a map with toJSON', { maps: [{ id: 'm', toJSON: () => 'mapped' }] }],
		['a list as story', [1, 2]],
		['a text as story', 'story'],
		['nothing', null]
	];
	it.each(cases)('are the whole text of %s', (_name, story) => {
		expect(text(story)).toBe(serializeStory(story) ?? '');
	});

	it.each(cases)('in pieces, at every depth, are the JSON text of %s', (_name, value) => {
		for (const depth of [0, 1, 2, 3, 6])
			expect([...jsonTextPieces(value, '', depth)].join(''), `depth ${depth}`).toBe(
				JSON.stringify(value, null, 2) ?? ''
			);
		const nested = { list: [undefined, fn, [], {}, [[]], { a: undefined }, value], value };
		expect([...jsonTextPieces(nested)].join('')).toBe(JSON.stringify(nested, null, 2));
	});

	it.each([
		['the open story, its records held', true],
		['a story that is not open', false]
	])('tell where the map records that are objects lie in the bytes: %s', async (_name, open) => {
		const shared = map('twice', { name: 'a "{[" é 🎲' });
		const story = {
			storyName: 'Été {"maps": [',
			maps: [map('a'), null, 3, [map('in a list')], shared, map('b'), shared, 'x'],
			after: [map('after')]
		};
		if (open) {
			storyStore.set(story as unknown as Story);
			await prepareStoryBytes(currentStory());
		}
		const { pieces, records } = storyBytes(open ? currentStory() : story);
		const bytes = new Uint8Array(Buffer.concat(pieces));
		const at = records.map(([offset, length]) =>
			JSON.parse(decoder.decode(bytes.subarray(offset, offset + length)))
		);
		expect(at).toEqual(JSON.parse(JSON.stringify([map('a'), shared, map('b'), shared])));
		// A story serialised whole tells none.
		expect(storyBytes({ ...story, when: new Date(0) }).records).toEqual([]);
	});

	it('is the whole text of the open story, whose records are held, and a map twice in the list', async () => {
		const shared = map('twice');
		storyStore.set({ storyName: 'Open', maps: [map('a'), shared, map('b'), shared] } as unknown as Story);
		await prepareStoryBytes(currentStory());
		expect(text(currentStory())).toBe(serializeStory(currentStory()));
		expect(text({ ...currentStory(), metadata: { lastUpdated: 1 } })).toBe(
			serializeStory({ ...currentStory(), metadata: { lastUpdated: 1 } })
		);
	});
});

describe('held map records', () => {
	it('serialise again only the map an edit names, and every map after an edit that names none', async () => {
		storyStore.set({ maps: [map('a'), map('b'), map('c')] } as unknown as Story);
		await prepareStoryBytes(currentStory());
		const before = ['a', 'b', 'c'].map((id) => pieceOf(currentStory(), id));
		expect(before.every(Boolean)).toBe(true);

		// An in-place edit of map b that names it.
		editStory(
			(story) => {
				story.maps[1].name = 'B';
			},
			{ maps: ['b'] }
		);
		const afterB = ['a', 'b', 'c'].map((id) => pieceOf(currentStory(), id));
		expect(afterB[0]).toBe(before[0]);
		expect(afterB[1]).not.toBe(before[1]);
		expect(afterB[2]).toBe(before[2]);
		expect(text(currentStory())).toBe(serializeStory(currentStory()));

		// A new record for map c (as the map editor writes one).
		storyMaps.updateMap({ ...currentStory().maps[2], name: 'C' });
		expect(pieceOf(currentStory(), 'a')).toBe(before[0]);
		expect(text(currentStory())).toBe(serializeStory(currentStory()));

		// An edit that names no map may have changed any record in place; one it left as it was
		// keeps its piece (so a patch can copy it).
		const heldC = pieceOf(currentStory(), 'c');
		editStory((story) => {
			story.maps[0].name = 'A';
		});
		expect(pieceOf(currentStory(), 'a')).not.toBe(before[0]);
		expect(pieceOf(currentStory(), 'c')).toBe(heldC);
		expect(text(currentStory())).toBe(serializeStory(currentStory()));

		// So may any set of the store.
		const held = pieceOf(currentStory(), 'a');
		currentStory().maps[0].name = 'AA';
		storyStore.set(currentStory());
		expect(pieceOf(currentStory(), 'a')).not.toBe(held);
		expect(text(currentStory())).toBe(serializeStory(currentStory()));
	});

	it('are never kept for a story that is not the open one', () => {
		storyStore.set({ maps: [map('open')] } as unknown as Story);
		const other = { maps: [map('other')] };
		expect(text(other)).toBe(serializeStory(other));
		other.maps[0].name = 'changed without any store';
		expect(text(other)).toBe(serializeStory(other));
	});

	it('are prepared in short tasks even when one map holds most of the story', async () => {
		const dialogue = (e: number, a: number) => ({
			id: `a${e}-${a}`,
			type: 'dialogueAction',
			dialogueSource: 'Ann: hi'
		});
		const storyEvents = Array.from({ length: 50 }, (_, e) => ({
			id: `e${e}`,
			actions: Array.from({ length: 20 }, (_, a) => dialogue(e, a))
		}));
		storyStore.set({ maps: [map('big', { storyEvents })] } as unknown as Story);
		// A clock that moves a millisecond each time it is read: the budget of a task is spent after a
		// few pieces, however fast this machine serialises.
		let now = 0;
		vi.spyOn(performance, 'now').mockImplementation(() => (now += 1));
		const preparing = prepareStoryBytes(currentStory());
		let pendingBetweenTasks = 0;
		let done = false;
		void preparing.then(() => (done = true));
		// Other tasks of the page run while the one big record is serialised.
		while (!done) {
			await new Promise((resolve) => setTimeout(resolve, 0));
			if (!done && storyBytesPending(currentStory())) pendingBetweenTasks += 1;
		}
		vi.restoreAllMocks();
		expect(pendingBetweenTasks).toBeGreaterThan(10);
		expect(storyBytesPending(currentStory())).toBe(false);
		expect(text(currentStory())).toBe(serializeStory(currentStory()));
	});

	it('are prepared in short tasks, and a record changed meanwhile is serialised again', async () => {
		storyStore.set({ maps: [map('a'), map('b')] } as unknown as Story);
		const preparing = prepareStoryBytes(currentStory());
		editStory(
			(story) => {
				story.maps[0].name = 'changed while preparing';
			},
			{ maps: ['a'] }
		);
		await preparing;
		expect(text(currentStory())).toBe(serializeStory(currentStory()));
	});
});
