import { flushSync, mount, tick, unmount, type Component } from 'svelte';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { storyStore, type StoryVariable } from '$model';
import { resetModel, storyWithMaps } from '$model/testing/fake-game';
import CreateVariableDialog from './CreateVariableDialog.svelte';
import GlobalVariablesPage from './GlobalVariablesPage.svelte';
import MapVariablesPanel from './MapVariablesPanel.svelte';

const { goto } = vi.hoisted(() => ({ goto: vi.fn(async () => {}) }));
vi.mock('$app/navigation', () => ({ goto }));
vi.mock('$env/dynamic/public', () => ({ env: {} }));

const variable = (id: string, name: string, extra: Partial<StoryVariable> = {}): StoryVariable => ({
	id,
	name,
	type: 'string',
	defaultValue: '',
	...extra
});

const mounted: ReturnType<typeof mount>[] = [];
function render<Props extends Record<string, unknown>>(
	component: Component<Props>,
	props: Props,
	context = new Map<string, unknown>([['story_id', 'qm_1_story']])
) {
	const target = document.createElement('div');
	document.body.appendChild(target);
	const instance = mount(component, { target, props, context });
	mounted.push(instance);
	flushSync();
	return { target, instance };
}

const variables = () => get(storyStore).variables;
const button = (label: string, root: ParentNode = document) =>
	[...root.querySelectorAll<HTMLButtonElement>('button')].find(
		(entry) => entry.textContent?.trim() === label
	)!;
const groupTitles = () =>
	[...document.querySelectorAll('section[aria-label]')].map((section) => section.getAttribute('aria-label'));
const rowNames = (root: ParentNode = document) =>
	[...root.querySelectorAll('[data-testid="variable-row"] [data-testid="inline-text-edit"] button')].map(
		(entry) => entry.textContent?.trim()
	);
function type(input: HTMLInputElement, text: string) {
	input.value = text;
	input.dispatchEvent(new Event('input', { bubbles: true }));
	flushSync();
}
function search(text: string) {
	type(document.querySelector<HTMLInputElement>('input[type="search"]')!, text);
}
function stubDialogs() {
	for (const dialog of document.querySelectorAll('dialog')) {
		dialog.showModal = vi.fn();
		dialog.close = vi.fn();
	}
}

beforeEach(() => {
	const story = storyWithMaps({ id: 'A', name: 'Forest' }, { id: 'B', name: 'Cave' });
	story.variables = [
		variable('g1', 'Has key', { type: 'boolean', defaultValue: false }),
		variable('a1', 'Apples', { type: 'number', defaultValue: 3, mapId: 'A' }),
		variable('b1', 'Bats', { mapId: 'B' }),
		variable('b2', 'Bat key', { mapId: 'B' })
	];
	resetModel(story);
	goto.mockClear();
});

afterEach(() => {
	mounted.splice(0).forEach((component) => unmount(component));
	document.body.innerHTML = '';
});

describe('CreateVariableDialog', () => {
	it("resets the default to the chosen type's, presets the scope, and hands over what was typed", async () => {
		const oncreate = vi.fn();
		const { instance } = render(CreateVariableDialog, { defaultMapId: 'B', oncreate });
		stubDialogs();
		(instance as unknown as { open(): void }).open();
		flushSync();
		const scope = document.querySelector<HTMLSelectElement>('select')!;
		expect(scope.value).toBe('B');
		expect([...scope.options].map((option) => option.textContent)).toEqual(['Global', 'Forest', 'Cave']);
		type(document.querySelector<HTMLInputElement>('input[placeholder="E.g. has key"]')!, '  Coins ');

		const typeRadio = (label: string) =>
			document.querySelector<HTMLInputElement>(`input[name="variable-type"][aria-label="${label}"]`)!;
		typeRadio('number').click();
		flushSync();
		const number = document.querySelector<HTMLInputElement>('input[type="number"]')!;
		expect(number.value).toBe('0');
		type(number, '7');
		typeRadio('string').click();
		typeRadio('number').click();
		flushSync();
		expect(document.querySelector<HTMLInputElement>('input[type="number"]')!.value).toBe('0');
		type(document.querySelector<HTMLInputElement>('input[type="number"]')!, '12');

		scope.value = '';
		scope.dispatchEvent(new Event('change'));
		button('Create variable').click();
		expect(oncreate).toHaveBeenCalledWith('  Coins ', 'number', undefined, 12);

		// Opening again starts from a fresh form.
		(instance as unknown as { open(): void }).open();
		flushSync();
		await tick();
		expect(document.querySelector<HTMLInputElement>('input[placeholder="E.g. has key"]')!.value).toBe('');
		expect(
			document.querySelector<HTMLInputElement>('input[name="variable-type"][aria-label="string"]')!.checked
		).toBe(true);
		expect(scope.value).toBe('B');
	});
});

describe('MapVariablesPanel', () => {
	it("groups this map's and the global variables, searches them, and says when none are left", () => {
		render(MapVariablesPanel, { mapId: 'B' });
		expect(groupTitles()).toEqual(['Map variables', 'Global variables']);
		expect(rowNames()).toEqual(['Bats', 'Bat key', 'Has key']);
		search(' KEY');
		expect(rowNames()).toEqual(['Bat key', 'Has key']);
		search('zzz');
		expect(document.body.textContent).toContain('No variables found.');
		button('View all').click();
		expect(goto).toHaveBeenCalledWith('/editor/qm_1_story/project-assets/variables');
	});

	it('creates into this map, renames (spaces give "Untitled variable"), edits the default and deletes', async () => {
		resetModel(storyWithMaps({ id: 'A', name: 'Forest' }));
		render(MapVariablesPanel, { mapId: 'A' });
		expect(document.body.textContent).toContain('No variables in this map yet.');
		stubDialogs();
		button('+ Create').click();
		flushSync();
		type(document.querySelector<HTMLInputElement>('input[placeholder="E.g. has key"]')!, '  Coins  ');
		button('Create variable').click();
		flushSync();
		expect(variables()).toEqual([
			{ id: expect.any(String), name: 'Coins', type: 'string', defaultValue: '', mapId: 'A' }
		]);

		const row = document.querySelector<HTMLElement>('[data-testid="variable-row"]')!;
		row.querySelector<HTMLButtonElement>('[data-testid="inline-text-edit"] button')!.click();
		flushSync();
		await tick();
		const name = row.querySelector<HTMLInputElement>('input[aria-label="Variable name"]')!;
		type(name, '   ');
		name.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
		flushSync();
		expect(variables()[0].name).toBe('Untitled variable');

		type(row.querySelector<HTMLInputElement>('input[placeholder="Value"]')!, 'gold');
		expect(variables()[0].defaultValue).toBe('gold');

		const remove = row.querySelector<HTMLButtonElement>('[aria-label="Delete variable"]')!;
		expect(remove.tabIndex).toBe(-1);
		remove.click();
		const dialog = row.querySelector('dialog')!;
		expect(dialog.getAttribute('aria-label')).toBe('Delete Untitled variable');
		button('Delete variable', dialog).click();
		flushSync();
		expect(variables()).toEqual([]);
	});
});

describe('GlobalVariablesPage', () => {
	it("lists global variables, then each map's in map order, and leaves out maps without matches", () => {
		render(GlobalVariablesPage, {});
		expect(groupTitles()).toEqual(['Global variables', 'Forest', 'Cave']);
		search('bat');
		expect(groupTitles()).toEqual(['Cave']);
		expect(rowNames()).toEqual(['Bats', 'Bat key']);
		search('nope');
		expect(document.body.textContent).toContain('No variables found.');
		search('');
		resetModel(storyWithMaps({ id: 'A', name: 'Forest' }));
		flushSync();
		expect(document.body.textContent).toContain('No variables in this project yet.');
	});

	it('creates a global variable by default', () => {
		render(GlobalVariablesPage, {});
		stubDialogs();
		button('+ Create').click();
		flushSync();
		expect(document.querySelector<HTMLSelectElement>('select')!.value).toBe('');
		button('Create variable').click();
		flushSync();
		expect(variables().at(-1)).toEqual({
			id: expect.any(String),
			name: 'Untitled variable',
			type: 'string',
			defaultValue: ''
		});
	});
});
