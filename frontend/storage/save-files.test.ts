import { existsSync } from 'node:fs';
import { mkdir, readdir, readFile, writeFile } from 'node:fs/promises';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createProjectSaveStorage, type SaveSlotStorage } from '$runtime/saves/save-storage';
import type { SaveRecord } from '$runtime/saves/save-record';
import { activeProjectFolder } from '$shell/hub/catalog';
import { installFakeShell, type FakeShell } from '$shell/fake-shell';
import { DesktopStorageBackend } from './desktop-backend';
import { desktopProjectSaveFiles } from './save-files';

vi.mock('$env/dynamic/public', () => ({ env: {} }));

const folder = 'qm_0a1b2c3d_my_game';
let fake: FakeShell;
let slots: SaveSlotStorage;
let project: string;

const record = (slotId: string, extra: Partial<SaveRecord> = {}): SaveRecord => ({
	version: 2,
	storyId: '0a1b2c3d',
	timestamp: 1_700_000_000_000,
	slotId,
	label: `Label ${slotId}`,
	activeMapId: 'm1',
	playerPosition: { x: 10.5, y: 20.25 },
	variables: [{ id: 'v1', value: 3 }, { id: 'v2' }],
	activeBgMusicId: null,
	mapSnapshots: {
		m1: { mapId: 'm1', spawnedNPCs: [], activeStoryEvents: [], removedStoryEventInstanceIds: [] }
	},
	...extra
});

beforeEach(async () => {
	fake = await installFakeShell();
	project = `${fake.appLocalData}/projects/${folder}`;
	await mkdir(project, { recursive: true });
	await writeFile(`${project}/story.json`, '{"storyName":"Mine"}');
	activeProjectFolder.set(folder);
	// The facade picks its back-end as the page loads, before this test's shell exists.
	const backend = new DesktopStorageBackend();
	slots = createProjectSaveStorage(desktopProjectSaveFiles((f) => backend.getProjectDir(f)));
});
afterEach(async () => {
	activeProjectFolder.set(null);
	vi.restoreAllMocks();
	await fake.dispose();
});

const changes = () => fake.calls.filter((c) => /write|mkdir|remove|rename/.test(c.command));

describe('save slots in the project folder', () => {
	it('writes "slot-2" as saves/slot-slot-2.json in compact JSON and reads it back', async () => {
		await slots.save('slot-2', record('slot-2'));
		expect(await readdir(`${project}/saves`)).toEqual(['slot-slot-2.json']);
		const text = await readFile(`${project}/saves/slot-slot-2.json`, 'utf8');
		expect(text).toBe(JSON.stringify(record('slot-2')));
		expect(text).not.toMatch(/\n/);
		expect(await slots.load('slot-2')).toEqual(record('slot-2'));
		expect(await slots.listSlots()).toEqual([
			{ slotId: 'slot-2', label: 'Label slot-2', timestamp: 1_700_000_000_000, activeMapId: 'm1' }
		]);
	});

	it('reads wrong versions, bad JSON and malformed records as empty, and lists only good slots', async () => {
		await slots.save('good', record('good'));
		const put = (name: string, text: string) => writeFile(`${project}/saves/${name}`, text);
		await put('slot-old.json', JSON.stringify(record('old', { version: 1 })));
		await put('slot-broken.json', '{"version": 2,');
		await put('slot-shape.json', JSON.stringify({ ...record('shape'), variables: 'x' }));
		await put('notes.txt', 'not a slot');
		await mkdir(`${project}/saves/slot-dir.json`);
		for (const id of ['old', 'broken', 'shape', 'missing']) expect(await slots.load(id)).toBeNull();
		expect((await slots.listSlots()).map((s) => s.slotId)).toEqual(['good']);
	});

	it('replaces a slot on a second save and deletes only its file', async () => {
		await slots.save('a', record('a'));
		await slots.save('b', record('b'));
		await slots.save('a', record('a', { label: 'again' }));
		expect((await readdir(`${project}/saves`)).sort()).toEqual(['slot-a.json', 'slot-b.json']);
		expect((await slots.load('a'))?.label).toBe('again');
		await slots.delete('a');
		await slots.delete('never-saved');
		expect(await readdir(`${project}/saves`)).toEqual(['slot-b.json']);
	});

	it('lists nothing and refuses to write without an open project', async () => {
		activeProjectFolder.set(null);
		expect(await slots.listSlots()).toEqual([]);
		await expect(slots.save('a', record('a'))).rejects.toThrow('No active project folder for save storage');
		expect(changes()).toEqual([]);
	});

	it.each([['../../story'], ['a/b'], ['a\\b'], [''], ['a\0b'], ['x'.repeat(65)], ['..'], ['a b']])(
		'refuses the slot id %j and touches nothing',
		async (slotId) => {
			await slots.save('keep', record('keep'));
			const before = changes().length;
			await expect(slots.save(slotId, record(slotId))).rejects.toThrow(/Invalid save slot name/);
			await expect(slots.load(slotId)).rejects.toThrow(/Invalid save slot name/);
			await expect(slots.delete(slotId)).rejects.toThrow(/Invalid save slot name/);
			expect(changes().length).toBe(before);
			expect(await readFile(`${project}/story.json`, 'utf8')).toBe('{"storyName":"Mine"}');
			expect(await readdir(`${project}/saves`)).toEqual(['slot-keep.json']);
		}
	);

	it('accepts a 64-character id of letters, digits, "-" and "_"', async () => {
		const id = 'Az09_-'.repeat(10) + 'abcd';
		await slots.save(id, record(id));
		expect(existsSync(`${project}/saves/slot-${id}.json`)).toBe(true);
	});
});
