import { flushSync, mount, tick, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { storyStore } from '$model';
import type { SaveRecord } from '$runtime/saves/save-record';
import { getSaveStorage, resetSaveStorageChoice } from '$runtime/saves/save-storage';

// The panel against the real local-storage slots; only the running game is stood in for: the
// record of "now" and the load that restarts the game.
const game = vi.hoisted(() => ({ canSave: null as unknown as import('svelte/store').Writable<boolean> }));
vi.mock('$runtime/saves/save-game', async (original) => {
	const { writable } = await import('svelte/store');
	const actual = await original<typeof import('$runtime/saves/save-game')>();
	game.canSave = writable(true);
	return {
		// The real check of a record before a load; only the restart is stood in for.
		readSaveForLoading: actual.readSaveForLoading,
		startFromSaveRecord: vi.fn(async () => ({ ok: true })),
		canSave: game.canSave,
		buildSaveRecord: vi.fn(async (slotId: string, label: string): Promise<SaveRecord> => ({
			version: 2,
			storyId: 'story1',
			timestamp: Date.now(),
			slotId,
			label,
			activeMapId: 'm1',
			playerPosition: { x: 1, y: 2 },
			variables: [],
			activeBgMusicId: null,
			mapSnapshots: {}
		}))
	};
});

const { buildSaveRecord, startFromSaveRecord } = await import('$runtime/saves/save-game');
const { default: SaveLoadPanel } = await import('./SaveLoadPanel.svelte');

let component: ReturnType<typeof mount> | null = null;
let target: HTMLElement;

async function settle() {
	for (let i = 0; i < 5; i++) {
		await new Promise((resolve) => setTimeout(resolve, 0));
		flushSync();
		await tick();
	}
}

async function render(props: Record<string, unknown> = {}) {
	target = document.createElement('div');
	document.body.appendChild(target);
	component = mount(SaveLoadPanel, { target, props });
	await settle();
}

async function seed(slotId: string, label: string, timestamp: number) {
	const record = await (buildSaveRecord as unknown as (s: string, l: string) => Promise<SaveRecord>)(
		slotId,
		label
	);
	await getSaveStorage().save(slotId, { ...record, timestamp });
}

const slotRow = (slotId: string) => target.querySelector<HTMLElement>(`[data-slot-id="${slotId}"]`)!;
const buttonIn = (root: ParentNode, name: string) =>
	Array.from(root.querySelectorAll<HTMLButtonElement>('button')).find(
		(button) => button.textContent?.trim() === name || button.getAttribute('aria-label') === name
	)!;
/** Presses a slot's button, then the confirm button of the dialog it opened; answers the dialog's text. */
async function confirmOnSlot(slotId: string, button: string, confirm: string) {
	buttonIn(slotRow(slotId), button).click();
	const dialog = Array.from(slotRow(slotId).querySelectorAll('dialog')).find((d) => d.open)!;
	const text = dialog.textContent ?? '';
	buttonIn(dialog, confirm).click();
	await settle();
	return text;
}

beforeEach(() => {
	localStorage.clear();
	resetSaveStorageChoice();
	game.canSave.set(true);
	storyStore.update((story) => ({ ...story, metadata: { ...story.metadata, storyId: 'story1' } }));
	vi.mocked(startFromSaveRecord).mockClear();
});

afterEach(() => {
	if (component) unmount(component);
	component = null;
	document.body.innerHTML = '';
});

describe('SaveLoadPanel', () => {
	it('lists the slots newest first and saves an unnamed slot as "Save <slotId>"', async () => {
		await seed('older', 'Old', 1000);
		await seed('blank', '', 3000);
		await seed('newer', 'New', 2000);
		await render();
		const rows = Array.from(target.querySelectorAll('[data-slot-id]'), (row) =>
			row.getAttribute('data-slot-id')
		);
		expect(rows).toEqual(['blank', 'newer', 'older']);

		const text = await confirmOnSlot('blank', 'Save', 'Save');
		expect(text).toContain('Overwrite save?');
		expect(text).toContain('Saving "Save blank" will overwrite the currently saved data in this slot.');
		expect((await getSaveStorage().load('blank'))?.label).toBe('Save blank');
	});

	it('saves an edited label with Save, but Load leaves the stored one and closes first', async () => {
		await seed('s1', 'Village', 1000);
		await seed('s2', 'Cave', 2000);
		const onclose = vi.fn(() => expect(startFromSaveRecord).not.toHaveBeenCalled());
		await render({ onclose });

		const edit = (slotId: string, value: string) => {
			const input = slotRow(slotId).querySelector('input')!;
			input.value = value;
			input.dispatchEvent(new Event('input', { bubbles: true }));
			flushSync();
		};
		edit('s1', 'Village at dusk');
		await confirmOnSlot('s1', 'Save', 'Save');
		expect((await getSaveStorage().load('s1'))?.label).toBe('Village at dusk');

		edit('s2', 'Deep cave');
		const text = await confirmOnSlot('s2', 'Load', 'Load');
		expect(text).toContain('Loading "Deep cave" will replace your current in-game progress.');
		expect(onclose).toHaveBeenCalledOnce();
		expect(startFromSaveRecord).toHaveBeenCalledWith(
			expect.objectContaining({ slotId: 's2', label: 'Cave' })
		);
		expect((await getSaveStorage().load('s2'))?.label).toBe('Cave');
		// The edit stays in the field.
		expect(slotRow('s2').querySelector('input')!.value).toBe('Deep cave');
	});

	it('while saving is not allowed, disables every save button and says why; load and delete stay', async () => {
		await seed('s1', 'Village', 1000);
		await render();
		game.canSave.set(false);
		await settle();
		expect(target.textContent).toContain('Saving pauses while dialogue or actions run.');
		expect(buttonIn(target, 'Save').disabled).toBe(true);
		expect(buttonIn(slotRow('s1'), 'Save').disabled).toBe(true);
		expect(buttonIn(slotRow('s1'), 'Load').disabled).toBe(false);
		expect(buttonIn(slotRow('s1'), 'Delete save').disabled).toBe(false);

		game.canSave.set(true);
		await settle();
		expect(target.textContent).not.toContain('Saving pauses');
		expect(buttonIn(slotRow('s1'), 'Save').disabled).toBe(false);
	});

	it('creates slots with Enter or the button, named or dated, and deletes them', async () => {
		await render({ title: 'Slots', onback: () => {} });
		expect(target.querySelector('h2')!.textContent).toBe('Slots');
		expect(buttonIn(target, 'Back')).toBeTruthy();

		const name = target.querySelector<HTMLInputElement>('input[placeholder="Save name"]')!;
		name.value = '  By the well  ';
		name.dispatchEvent(new Event('input', { bubbles: true }));
		name.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
		await settle();
		expect(name.value).toBe('');
		target.querySelector<HTMLButtonElement>('[data-testid="create-save"]')!.click();
		await settle();

		const slots = await getSaveStorage().listSlots();
		expect(slots.map((slot) => slot.label).sort()).toEqual([
			'By the well',
			expect.stringMatching(/^Save \d/)
		]);
		expect(target.querySelectorAll('[data-slot-id]')).toHaveLength(2);

		const named = slots.find((slot) => slot.label === 'By the well')!;
		const text = await confirmOnSlot(named.slotId, 'Delete save', 'Delete');
		expect(text).toContain('This will permanently delete this save slot.');
		expect((await getSaveStorage().listSlots()).map((slot) => slot.label)).toEqual([
			expect.stringMatching(/^Save \d/)
		]);
		expect(target.querySelectorAll('[data-slot-id]')).toHaveLength(1);
	});

	it('lists a damaged record, a record with a label that is not text, and a copy beside the good slots', async () => {
		await seed('good', 'Good', 3000);
		const key = (slotId: string) => `qm-save-story1-${slotId}`;
		const stored = JSON.parse(localStorage.getItem(key('good'))!);
		localStorage.setItem(
			key('odd'),
			JSON.stringify({ ...stored, slotId: 'odd', label: { x: 1 }, timestamp: 2000 })
		);
		localStorage.setItem(key('copy'), JSON.stringify({ ...stored, label: 'Copied', timestamp: 1000 }));
		localStorage.setItem(key('bad'), '{"version": 2');
		localStorage.setItem('qm-save-index-story1', JSON.stringify(['good', 'odd', 'copy', 'bad']));
		const onclose = vi.fn();
		await render({ onclose });

		const rows = Array.from(target.querySelectorAll<HTMLElement>('[data-slot-id]'));
		expect(rows.map((row) => [row.dataset.slotId, row.dataset.slotSource ?? ''])).toEqual([
			['good', ''],
			['odd', ''],
			['good', 'copy'],
			['bad', 'bad']
		]);
		const [good, odd, copy, bad] = rows;
		expect(odd.querySelector('input')!.value).toBe('');
		expect(copy.textContent).toContain('Duplicate');
		expect(
			Array.from(
				copy.querySelectorAll('button'),
				(b) => b.textContent?.trim() || b.getAttribute('aria-label')
			)
		).not.toContain('Save');
		expect(bad.textContent).toContain('Damaged');
		expect(bad.textContent).toContain('The save file is not valid JSON.');
		expect(buttonIn(bad, 'Load')).toBeUndefined();
		expect(buttonIn(good, 'Save')).toBeDefined();

		// The copy loads from where it is kept; the damaged record can be deleted.
		buttonIn(copy, 'Load').click();
		buttonIn(
			Array.from(copy.querySelectorAll('dialog')).find((d) => d.open)!,
			'Load'
		).click();
		await settle();
		expect(startFromSaveRecord).toHaveBeenCalledWith(expect.objectContaining({ label: 'Copied' }));
		buttonIn(bad, 'Delete save').click();
		buttonIn(
			Array.from(bad.querySelectorAll('dialog')).find((d) => d.open)!,
			'Delete'
		).click();
		await settle();
		expect(localStorage.getItem(key('bad'))).toBeNull();
		expect(target.querySelectorAll('[data-slot-id]')).toHaveLength(3);
	});

	it('says why a load failed and keeps the menu open: another story, a record gone', async () => {
		await seed('theirs', 'Theirs', 2000);
		await seed('gone', 'Gone', 1000);
		const key = (slotId: string) => `qm-save-story1-${slotId}`;
		localStorage.setItem(
			key('theirs'),
			JSON.stringify({ ...JSON.parse(localStorage.getItem(key('theirs'))!), storyId: 'other' })
		);
		const onclose = vi.fn();
		await render({ onclose });
		localStorage.removeItem(key('gone'));
		const error = () => target.querySelector('[data-testid="save-load-error"]')?.textContent;

		await confirmOnSlot('theirs', 'Load', 'Load');
		expect(error()).toBe('Could not load "Theirs": This save belongs to another story.');
		await confirmOnSlot('gone', 'Load', 'Load');
		expect(error()).toBe('Could not load "Gone": This save slot is empty.');
		expect(onclose).not.toHaveBeenCalled();
		expect(startFromSaveRecord).not.toHaveBeenCalled();

		// A restart that fails after the menu closed is told too (the play-test page stays).
		vi.mocked(startFromSaveRecord).mockResolvedValueOnce({
			ok: false,
			reason: 'The game did not reach the saved map in time.'
		});
		await seed('late', 'Late', 3000);
		if (component) unmount(component);
		await render({});
		await confirmOnSlot('late', 'Load', 'Load');
		expect(error()).toBe('Could not load "Late": The game did not reach the saved map in time.');
	});

	it('says under the list when a load started at the starting map because the saved map is gone', async () => {
		await seed('old', 'Old cave', 1000);
		const gone =
			'The map this save was made on is no longer in the story, so the game started at the starting map.';
		vi.mocked(startFromSaveRecord).mockResolvedValueOnce({ ok: true, notice: gone });
		await render({});
		const notice = () => target.querySelector('[data-testid="save-load-notice"]')?.textContent;
		await confirmOnSlot('old', 'Load', 'Load');
		expect(notice()).toBe(`Loaded "Old cave": ${gone}`);
		expect(target.querySelector('[data-testid="save-load-error"]')).toBeNull();
		// The next load that goes as saved takes the note away.
		await confirmOnSlot('old', 'Load', 'Load');
		expect(notice()).toBeUndefined();
	});

	it('refuses to create while saving is not allowed', async () => {
		await render();
		game.canSave.set(false);
		await settle();
		const name = target.querySelector<HTMLInputElement>('input[placeholder="Save name"]')!;
		name.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
		await settle();
		expect(await getSaveStorage().listSlots()).toEqual([]);
	});
});
