import { flushSync, mount, unmount, type Component } from 'svelte';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activeMap, storyStore, type ActionEntry } from '$model';
import { resetModel, storyWithMaps } from '$model/testing/fake-game';
import { mapEditorState } from '$map-editor/map-editor-state.svelte';
import { toastStore } from '$shell/toasts/toast-store.svelte';
import { actionClipboard } from './action-clipboard.svelte';
import { actionSelection } from './action-selection.svelte';
import { actionUndoManager } from './action-undo.svelte';
import ActionClipboardKeys from './ActionClipboardKeys.svelte';
import ActionList from './ActionList.svelte';

const { goto } = vi.hoisted(() => ({ goto: vi.fn(async () => {}) }));
vi.mock('$app/navigation', () => ({ goto }));
vi.mock('$env/dynamic/public', () => ({ env: {} }));

const wait = (id: string): ActionEntry => ({ id, type: 'waitTimerAction', name: `Wait ${id}`, time: 1 });

const mounted: ReturnType<typeof mount>[] = [];
function render<Props extends Record<string, unknown>>(component: Component<Props>, props: Props) {
	const target = document.createElement('div');
	document.body.appendChild(target);
	mounted.push(mount(component, { target, props }));
	flushSync();
	return target;
}

const map = () => get(storyStore).maps[0];
const ids = (list: ActionEntry[]) => list.map((action) => action.id);
const row = (id: string) => document.querySelector<HTMLElement>(`[role="row"][data-action-id="${id}"]`)!;
const selected = () => [...actionSelection.selectedIds];
const menuItem = (label: string) =>
	[...document.querySelectorAll<HTMLButtonElement>('[data-action-context-menu] [role="menuitem"]')].find(
		(item) =>
			(item.querySelector('span:not(.material-symbols-outlined)') ?? item).textContent?.trim() === label
	)!;

function click(element: Element, init: MouseEventInit = {}) {
	element.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, ...init }));
	flushSync();
}
function openMenu(id: string) {
	row(id).dispatchEvent(
		new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 5, clientY: 5 })
	);
	flushSync();
}
function key(init: KeyboardEventInit, target: EventTarget = document.body) {
	target.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }));
	flushSync();
}

function renderLists() {
	render(ActionClipboardKeys, {});
	render(ActionList, { actions: map().initialActions });
	render(ActionList, { actions: map().storyEvents[0].actions, storyEventId: 'ev' });
}

beforeEach(() => {
	resetModel(
		storyWithMaps(
			{
				id: 'A',
				initialActions: [
					wait('a1'),
					{ id: 'add', type: 'addStoryEventAction', name: 'Add event', storyEventId: 'ev' },
					wait('a3'),
					wait('a4')
				],
				storyEvents: [
					{
						id: 'ev',
						name: 'Event',
						actions: [
							wait('e1'),
							{
								isConditional: true,
								id: 'if',
								variableId: 'gone',
								comparison: '=',
								eqaulsTo: { type: 'constant', value: 1 },
								actions: [wait('n1'), wait('n2')]
							}
						]
					}
				]
			},
			{ id: 'B', initialActions: [wait('b1')] }
		)
	);
	activeMap.setStartScene('A');
	actionSelection.clear();
	actionClipboard.clearAll();
	actionUndoManager.clear();
	toastStore.toasts.splice(0);
	mapEditorState.mapEditorTab = 'map';
	goto.mockClear();
});

afterEach(() => {
	mounted.splice(0).forEach((component) => unmount(component));
	document.body.innerHTML = '';
});

describe('rows', () => {
	it('show the name, the gutter and the selection, and dim cut rows', () => {
		renderLists();
		expect(row('a1').textContent).toContain('Wait a1');
		expect(row('add').textContent).toContain('Add event');
		expect(row('add').querySelector('.material-symbols-outlined')?.textContent).toBe('nearby');
		expect(row('a1').querySelector('.material-symbols-outlined')?.textContent).toBe('stat_0');
		expect(row('if').textContent).toContain('if');
		actionClipboard.cut([map().initialActions[0]]);
		flushSync();
		expect(row('a1').classList).toContain('opacity-50');
		key({ key: 'Escape' });
		expect(row('a1').classList).not.toContain('opacity-50');
	});

	it('select on free space, open the page from the name, add with Ctrl on the name', () => {
		renderLists();
		click(row('a1'));
		expect(selected()).toEqual(['a1']);
		expect(row('a1').getAttribute('aria-selected')).toBe('true');
		expect(row('a1').querySelector('.selected-row-drag-handle')).not.toBeNull();
		const name = (id: string) => row(id).querySelector('button')!;
		click(name('a3'), { ctrlKey: true });
		expect(selected()).toEqual(['a1', 'a3']);
		expect(goto).not.toHaveBeenCalled();
		click(name('a4'));
		expect(goto).toHaveBeenCalledWith('/editor//maps/A/a4');
		// Shift in another list selects only the clicked row.
		click(row('e1'), { shiftKey: true });
		expect(selected()).toEqual(['e1']);
	});

	it('a conditional whose variable is gone asks for one; collapsing hides its list until "..."', () => {
		renderLists();
		const block = row('if');
		expect(block.textContent).toContain('Select variable');
		expect(block.querySelector('input[aria-label="Value"]')).toBeNull();
		expect(row('n1')).not.toBeNull();
		click(block.querySelector('button[aria-label="Collapse"]')!);
		expect(row('n1')).toBeNull();
		click([...block.querySelectorAll('button')].find((button) => button.textContent === '...')!);
		expect(row('n1')).not.toBeNull();
	});

	it('a conditional edits its variable, comparison and operand in its own list', () => {
		const story = get(storyStore);
		story.variables = [
			{ id: 'hp', name: 'Health', type: 'number', defaultValue: 10 },
			{ id: 'gold', name: 'Gold', type: 'number', defaultValue: 0, mapId: 'A' },
			{ id: 'far', name: 'Elsewhere', type: 'number', defaultValue: 0, mapId: 'B' }
		];
		storyStore.set(story);
		renderLists();
		const block = () => row('if');
		const conditional = () => map().storyEvents[0].actions[1] as Record<string, unknown>;
		click(block().querySelector('button')!);
		const options = () =>
			[...document.querySelectorAll<HTMLButtonElement>('.menu button')].map((b) => b.textContent);
		expect(options()).toEqual(['Health', 'Gold']);
		click(
			[...document.querySelectorAll<HTMLButtonElement>('.menu button')].find(
				(b) => b.textContent === 'Health'
			)!
		);
		expect(conditional()).toMatchObject({
			variableId: 'hp',
			comparison: '=',
			eqaulsTo: { type: 'constant', value: 1 }
		});
		click(block().querySelector('button[aria-label="Comparison"]')!);
		click(
			[...document.querySelectorAll<HTMLButtonElement>('.menu button')].find((b) => b.textContent === '>=')!
		);
		const input = block().querySelector<HTMLInputElement>('input[aria-label="Value"]')!;
		expect(input.name).toBe('if');
		input.value = '42';
		input.dispatchEvent(new Event('change', { bubbles: true }));
		flushSync();
		expect(conditional()).toMatchObject({ comparison: '>=', eqaulsTo: { type: 'constant', value: 42 } });
		click(block().querySelector('button[aria-label="Operand"]')!);
		click(
			[...document.querySelectorAll<HTMLButtonElement>('.menu button')].find((b) => b.textContent === 'Gold')!
		);
		expect(conditional().eqaulsTo).toEqual({ type: 'variable', variableId: 'gold' });
		expect(block().querySelector('input[aria-label="Value"]')).toBeNull();
		expect(block().querySelector('button[aria-label="Operand"]')!.textContent?.trim()).toBe('Gold');
		// The nested list is untouched by the edits.
		expect(ids((conditional() as { actions: ActionEntry[] }).actions)).toEqual(['n1', 'n2']);
	});
});

describe('row menu', () => {
	it('copies the row alone when it is not selected, the selection when it is', () => {
		renderLists();
		click(row('a1'));
		click(row('a3'), { shiftKey: true });
		expect(selected()).toEqual(['a1', 'add', 'a3']);
		openMenu('a4');
		click(menuItem('Copy'));
		expect(actionClipboard.items.map((item) => item.name)).toEqual(['Wait a4']);
		expect(toastStore.toasts.at(-1)?.message).toBe('Action copied');
		openMenu('add');
		click(menuItem('Copy'));
		expect(actionClipboard.items).toHaveLength(3);
		expect(toastStore.toasts.at(-1)?.message).toBe('3 actions copied');
	});

	it('disables moves that cannot happen; a move is one undo step of the events tab', () => {
		renderLists();
		openMenu('a1');
		click(menuItem('Move'));
		expect(menuItem('Move up').disabled).toBe(true);
		expect(menuItem('Move down').disabled).toBe(false);
		click(menuItem('Move down'));
		expect(ids(map().initialActions)).toEqual(['add', 'a1', 'a3', 'a4']);
		expect(document.querySelector('[data-action-context-menu]')).toBeNull();
		// Inside a conditional: the second row cannot move up past a selected first row that cannot move.
		click(row('n1'));
		click(row('n2'), { ctrlKey: true });
		openMenu('n2');
		// Neither way is open, so the submenu itself is disabled.
		expect(menuItem('Move').disabled).toBe(true);
		key({ key: 'Escape' });
		mapEditorState.mapEditorTab = 'events';
		key({ key: 'z', ctrlKey: true });
		expect(ids(map().initialActions)).toEqual(['a1', 'add', 'a3', 'a4']);
		key({ key: 'z', ctrlKey: true, shiftKey: true });
		expect(ids(map().initialActions)).toEqual(['add', 'a1', 'a3', 'a4']);
		// Nothing to redo: Ctrl+Shift+Z does nothing, though there is something to undo.
		key({ key: 'z', ctrlKey: true, shiftKey: true });
		expect(ids(map().initialActions)).toEqual(['add', 'a1', 'a3', 'a4']);
		expect(actionUndoManager.canUndo).toBe(true);
	});

	it('deleting a conditional warns about its actions; "Undo" puts it back', () => {
		renderLists();
		openMenu('if');
		click(menuItem('Delete'));
		const dialog = document.querySelector<HTMLDialogElement>('dialog[aria-label="Delete conditional"]')!;
		expect(dialog.textContent).toContain(
			'The conditional and every action inside it will be removed. "Undo" in the message that follows puts them back.'
		);
		click([...dialog.querySelectorAll('button')].find((button) => button.textContent?.trim() === 'Delete')!);
		expect(ids(map().storyEvents[0].actions)).toEqual(['e1']);
		expect(toastStore.toasts.at(-1)?.message).toBe('Conditional deleted');
		toastStore.toasts.at(-1)!.actions![0].onClick();
		flushSync();
		expect(ids(map().storyEvents[0].actions)).toEqual(['e1', 'if']);
	});
});

describe('keys', () => {
	it('Ctrl+A selects from the anchor to the end of its list; arrows step, extend and move', () => {
		renderLists();
		click(row('add'));
		key({ key: 'a', ctrlKey: true });
		expect(selected()).toEqual(['add', 'a3', 'a4']);
		key({ key: 'ArrowUp' });
		expect(selected()).toEqual(['a1']);
		key({ key: 'ArrowDown', shiftKey: true });
		expect(selected()).toEqual(['a1', 'add']);
		key({ key: 'ArrowDown', altKey: true });
		expect(ids(map().initialActions)).toEqual(['a3', 'a1', 'add', 'a4']);
		expect(actionUndoManager.canUndo).toBe(true);
	});

	it('belong to a text field: nothing happens to the list from an input or editable content', () => {
		renderLists();
		click(row('a1'));
		const input = document.createElement('input');
		const editor = document.createElement('div');
		editor.contentEditable = 'true';
		editor.innerHTML = '<p>text</p>';
		document.body.append(input, editor);
		for (const field of [input, editor.querySelector('p')!]) {
			key({ key: 'a', ctrlKey: true }, field);
			key({ key: 'c', ctrlKey: true }, field);
			key({ key: 'ArrowDown', altKey: true }, field);
			key({ key: 'Escape' }, field);
		}
		expect(selected()).toEqual(['a1']);
		expect(actionClipboard.mode).toBeNull();
		expect(ids(map().initialActions)).toEqual(['a1', 'add', 'a3', 'a4']);
	});

	it('copy and paste with "Undo"; Ctrl+Z undoes the paste only in the Events tab of its map', () => {
		renderLists();
		click(row('a4'));
		key({ key: 'c', ctrlKey: true });
		key({ key: 'v', ctrlKey: true });
		expect(toastStore.toasts.at(-1)?.message).toBe('1 action pasted');
		expect(map().initialActions).toHaveLength(5);
		const mapUndo = vi.fn();
		const listener = (event: KeyboardEvent) => mapUndo(event.defaultPrevented);
		document.addEventListener('keydown', listener);
		// The Map tab of the same map, then the Events tab of another map: the key goes on, unused.
		key({ key: 'z', ctrlKey: true });
		activeMap.setStartScene('B');
		mapEditorState.mapEditorTab = 'events';
		key({ key: 'z', ctrlKey: true });
		document.removeEventListener('keydown', listener);
		expect(mapUndo.mock.calls).toEqual([[false], [false]]);
		expect(map().initialActions).toHaveLength(5);
		expect(ids(get(storyStore).maps[1].initialActions)).toEqual(['b1']);
		activeMap.setStartScene('A');
		key({ key: 'z', ctrlKey: true });
		expect(ids(map().initialActions)).toEqual(['a1', 'add', 'a3', 'a4']);
		expect(toastStore.toasts.at(-1)?.message).toBe('Paste undone');
	});
});
