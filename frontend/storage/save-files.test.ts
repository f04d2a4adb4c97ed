import { existsSync } from 'node:fs';
import { mkdir, readdir, readFile, symlink, writeFile } from 'node:fs/promises';
import { maxSaveFileBytes } from '$model/limits';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
	createProjectSaveStorage,
	savesFolderLinkText,
	type SaveSlotStorage
} from '$runtime/saves/save-storage';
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

	it('lists a table of hostile save files: every readable one once, damaged ones with why', async () => {
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		await slots.save('good', record('good', { timestamp: 1000 }));
		const put = (name: string, text: string) => writeFile(`${project}/saves/${name}`, text);
		const files: [string, string][] = [
			['slot-old.json', JSON.stringify(record('old', { version: 1 }))],
			['slot-broken.json', '{"version": 2,'],
			['slot-shape.json', JSON.stringify({ ...record('shape'), variables: 'x' })],
			['slot-where.json', JSON.stringify({ ...record('where'), playerPosition: { x: 'a', y: 1 } })],
			// Not text: the label of the list falls back; the record still loads.
			['slot-label.json', JSON.stringify({ ...record('label'), label: { text: 'x' }, timestamp: 'soon' })],
			['slot-number.json', JSON.stringify({ ...record('number'), label: 42 })],
			['slot-long.json', JSON.stringify(record('long', { label: 'L'.repeat(1_000_000) }))],
			// Copies of "good": one made by a file manager (newer), one under another slot's name (older).
			['slot-good (copy).json', JSON.stringify(record('good', { timestamp: 2000, label: 'copy' }))],
			['slot-b.json', JSON.stringify(record('good', { timestamp: 500, label: 'older' }))],
			// Damaged, in a file that names no slot: left out.
			['slot-a b.json', '{nope'],
			['notes.txt', 'not a slot']
		];
		for (const [name, text] of files) await put(name, text);
		await mkdir(`${project}/saves/slot-dir.json`);
		// Larger than the limit: listed as damaged without being read.
		await put('slot-huge.json', `{"label": "${'x'.repeat(maxSaveFileBytes)}"}`);
		await symlink(`${project}/story.json`, `${project}/saves/slot-linked.json`);
		fake.calls.length = 0;

		const listed = await slots.listSlots();
		const row = (slot: (typeof listed)[number]) => [
			slot.slotId,
			slot.source ?? '',
			slot.label.length > 20 ? `${slot.label.slice(0, 3)}…(${slot.label.length})` : slot.label,
			slot.duplicate ? 'duplicate' : (slot.damaged ?? '')
		];
		expect(listed.map(row).sort((a, b) => `${a[0]}${a[1]}`.localeCompare(`${b[0]}${b[1]}`))).toEqual([
			['broken', 'slot-broken.json', '', 'The save file is not valid JSON.'],
			['good', '', 'Label good', 'duplicate'],
			['good', 'slot-b.json', 'older', 'duplicate'],
			['good', 'slot-good (copy).json', 'copy', ''],
			['huge', 'slot-huge.json', '', 'The save file is larger than 16 MB.'],
			['label', '', '', ''],
			['linked', 'slot-linked.json', '', 'The save file is a link to another place: it is not followed.'],
			['long', '', 'LLL…(100)', ''],
			['number', '', '42', ''],
			['old', 'slot-old.json', '', 'The save was made by another version of the game.'],
			['shape', 'slot-shape.json', '', 'The save file is damaged: "variables" is missing or wrong.'],
			['where', 'slot-where.json', '', 'The save file is damaged: "playerPosition" is missing or wrong.']
		]);
		expect(warn).toHaveBeenCalledWith(
			'[saves] Leaving out a damaged save:',
			'slot-a b.json',
			expect.any(String)
		);
		const readPaths = fake.callsOf('plugin:fs|read_text_file').map((call) => String(call.args.path));
		expect(readPaths.some((path) => /slot-(huge|linked)\.json$/.test(path))).toBe(false);

		// Each entry is loaded and deleted where it is kept.
		expect((await slots.load('good', 'slot-good (copy).json'))?.label).toBe('copy');
		expect((await slots.load('good'))?.label).toBe('Label good');
		expect((await slots.load('label'))?.label).toBe('');
		expect(await slots.read('linked')).toEqual({ damaged: expect.stringMatching(/link/) });
		for (const id of ['old', 'broken', 'shape', 'missing']) expect(await slots.load(id)).toBeNull();
		await slots.delete('good', 'slot-good (copy).json');
		expect(existsSync(`${project}/saves/slot-good (copy).json`)).toBe(false);
		expect(existsSync(`${project}/saves/slot-good.json`)).toBe(true);
		await expect(slots.load('good', '../story.json')).rejects.toThrow(/Invalid save file name/);
		await expect(slots.delete('good', 'slot-../../story.json')).rejects.toThrow(/Invalid save file name/);
		expect(existsSync(`${project}/story.json`)).toBe(true);
	});

	it('never follows a "saves" that is a link: nothing is listed, and a save fails without writing', async () => {
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		const elsewhere = `${fake.home}/elsewhere`;
		await mkdir(elsewhere, { recursive: true });
		await writeFile(`${elsewhere}/slot-x.json`, JSON.stringify(record('x')));
		await symlink(elsewhere, `${project}/saves`);
		expect(await slots.listSlots()).toEqual([]);
		await expect(slots.save('a', record('a'))).rejects.toThrow(savesFolderLinkText);
		await expect(slots.load('x')).rejects.toThrow(savesFolderLinkText);
		await expect(slots.delete('x')).rejects.toThrow(savesFolderLinkText);
		expect(await readdir(elsewhere)).toEqual(['slot-x.json']);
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
