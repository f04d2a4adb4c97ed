import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { storyStore } from '$model';
import { storyWithMaps } from '$model/testing/fake-game';
import type { SaveRecord } from './save-record';
import {
	createLocalSaveStorage,
	getSaveStorage,
	installProjectSaveFiles,
	resetSaveStorageChoice,
	type ProjectSaveFiles,
	type SaveSlotStorage
} from './save-storage';

vi.mock('$env/dynamic/public', () => ({ env: {} }));

const record = (slotId: string, extra: Partial<SaveRecord> = {}): SaveRecord => ({
	version: 2,
	storyId: 'abcd1234',
	timestamp: 1000,
	slotId,
	label: `Label ${slotId}`,
	activeMapId: 'm1',
	playerPosition: { x: 1, y: 2 },
	variables: [],
	activeBgMusicId: null,
	mapSnapshots: {},
	...extra
});

let slots: SaveSlotStorage;

beforeEach(() => {
	localStorage.clear();
	storyStore.set(storyWithMaps({ id: 'm1' }));
	slots = createLocalSaveStorage();
});
afterEach(() => {
	resetSaveStorageChoice();
	vi.restoreAllMocks();
});

const index = (storyId = 'abcd1234') =>
	JSON.parse(localStorage.getItem(`qm-save-index-${storyId}`) ?? 'null');

describe('save slots in local storage', () => {
	it('keeps "slot-2" under the story id with an index entry, and one entry after saving twice', async () => {
		await slots.save('slot-2', record('slot-2'));
		await slots.save('slot-1', record('slot-1'));
		await slots.save('slot-2', record('slot-2', { label: 'second' }));
		expect(JSON.parse(localStorage.getItem('qm-save-abcd1234-slot-2')!)).toEqual(
			record('slot-2', { label: 'second' })
		);
		expect(index()).toEqual(['slot-2', 'slot-1']);
		expect((await slots.listSlots()).map((s) => [s.slotId, s.label])).toEqual([
			['slot-2', 'second'],
			['slot-1', 'Label slot-1']
		]);
	});

	it('deletes the record and rewrites the index without it', async () => {
		for (const id of ['a', 'b', 'c']) await slots.save(id, record(id));
		await slots.delete('b');
		expect(localStorage.getItem('qm-save-abcd1234-b')).toBeNull();
		expect(index()).toEqual(['a', 'c']);
		expect(await slots.load('b')).toBeNull();
	});

	it('reads missing, unparsable and version-1 records as empty, and lists them as damaged', async () => {
		await slots.save('good', record('good'));
		localStorage.setItem('qm-save-abcd1234-old', JSON.stringify(record('old', { version: 1 })));
		localStorage.setItem('qm-save-abcd1234-bad', '{not json');
		localStorage.setItem('qm-save-index-abcd1234', JSON.stringify(['old', 'good', 'bad', 'gone', 7, 'good']));
		for (const id of ['old', 'bad', 'gone']) expect(await slots.load(id)).toBeNull();
		expect((await slots.listSlots()).map((s) => [s.slotId, s.damaged ?? ''])).toEqual([
			['old', 'The save was made by another version of the game.'],
			['good', ''],
			['bad', 'The save file is not valid JSON.']
		]);

		localStorage.setItem('qm-save-index-abcd1234', '{broken');
		expect(await slots.listSlots()).toEqual([]);
		await slots.save('next', record('next'));
		expect(index()).toEqual(['next']);
	});

	it('lists a record kept under another slot as a duplicate of the newer one, and deletes it there', async () => {
		await slots.save('a', record('a', { timestamp: 2000 }));
		localStorage.setItem(
			'qm-save-abcd1234-copy',
			JSON.stringify(record('a', { timestamp: 1000, label: 'old' }))
		);
		localStorage.setItem('qm-save-index-abcd1234', JSON.stringify(['a', 'copy']));
		expect(await slots.listSlots()).toEqual([
			{ slotId: 'a', label: 'Label a', timestamp: 2000, activeMapId: 'm1' },
			{ slotId: 'a', label: 'old', timestamp: 1000, activeMapId: 'm1', source: 'copy', duplicate: true }
		]);
		expect((await slots.load('a', 'copy'))?.label).toBe('old');
		await slots.delete('a', 'copy');
		expect(localStorage.getItem('qm-save-abcd1234-copy')).toBeNull();
		expect(index()).toEqual(['a']);
		await expect(slots.load('a', '../x')).rejects.toThrow(/Invalid save slot name/);
	});

	it('uses the prefix "unknown" for a story without an id', async () => {
		const story = storyWithMaps({ id: 'm1' });
		story.metadata.storyId = undefined;
		storyStore.set(story);
		await slots.save('s', record('s', { storyId: '' }));
		expect(localStorage.getItem('qm-save-unknown-s')).not.toBeNull();
		expect(index('unknown')).toEqual(['s']);
	});

	it.each([['../../story'], ['a/b'], ['a\\b'], [''], ['a\0b'], ['x'.repeat(65)]])(
		'refuses the slot id %j and touches nothing',
		async (slotId) => {
			await slots.save('keep', record('keep'));
			const before = { ...localStorage };
			await expect(slots.save(slotId, record(slotId))).rejects.toThrow(/Invalid save slot name/);
			await expect(slots.load(slotId)).rejects.toThrow(/Invalid save slot name/);
			await expect(slots.delete(slotId)).rejects.toThrow(/Invalid save slot name/);
			expect({ ...localStorage }).toEqual(before);
		}
	);
});

describe('getSaveStorage', () => {
	it('uses local storage without the desktop file operations, and keeps its first choice', async () => {
		const chosen = getSaveStorage();
		await chosen.save('a', record('a'));
		expect(localStorage.getItem('qm-save-abcd1234-a')).not.toBeNull();
		const remove = installProjectSaveFiles({} as ProjectSaveFiles);
		expect(getSaveStorage()).toBe(chosen);
		remove();
	});
});
