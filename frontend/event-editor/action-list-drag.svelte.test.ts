import { flushSync, mount, unmount } from 'svelte';
import { get } from 'svelte/store';
import { TRIGGERS } from 'svelte-dnd-action';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activeMap, storyStore, type ActionEntry } from '$model';
import { resetModel, storyWithMaps } from '$model/testing/fake-game';
import { actionSelection } from './action-selection.svelte';
import { actionUndoManager } from './action-undo.svelte';
import { createActionListDragController } from './action-list-drag.svelte';
import ActionList from './ActionList.svelte';

vi.mock('$app/navigation', () => ({ goto: vi.fn(async () => {}) }));
vi.mock('$env/dynamic/public', () => ({ env: {} }));

const wait = (id: string): ActionEntry => ({ id, type: 'waitTimerAction', name: `Wait ${id}`, time: 1 });
const change = (id: string): ActionEntry => ({ id, type: 'changeActiveMapAction', name: `Go ${id}` });
const conditional = (id: string, actions: ActionEntry[]): ActionEntry => ({
	isConditional: true,
	id,
	variableId: '',
	comparison: '=',
	eqaulsTo: { type: 'constant', value: 1 },
	actions
});
const rowIds = ['r1', 'r2', 'r3', 'r4', 'r5', 'r6', 'r7', 'r8'];

const startList = () => get(storyStore).maps[0].initialActions;
const ids = (list: readonly ActionEntry[]) => list.map((action) => action.id);
const byId = (id: string) => startList().find((action) => action.id === id)!;
const shadow = (id: string): ActionEntry => ({ ...byId(id), isDndShadowItem: true });
const wrapper = (id: string) => document.querySelector<HTMLElement>(`[data-drag-wrapper="${id}"]`)!;
const row = (id: string) => document.querySelector<HTMLElement>(`[role="row"][data-action-id="${id}"]`)!;

let mounted: ReturnType<typeof mount> | null = null;
function renderStartList() {
	const target = document.createElement('div');
	document.body.appendChild(target);
	mounted = mount(ActionList, { target, props: { actions: startList() } });
	flushSync();
	return target.querySelector<HTMLElement>('[role="rowgroup"]')!;
}

function dnd(
	zone: HTMLElement,
	name: 'consider' | 'finalize',
	items: ActionEntry[],
	id: string,
	trigger: string
) {
	zone.dispatchEvent(new CustomEvent(name, { detail: { items, info: { trigger, id, source: 'pointer' } } }));
	flushSync();
}

function selectRun(from: string, to: string) {
	actionSelection.select(from, 'single', rowIds);
	actionSelection.select(to, 'range', rowIds);
}

beforeEach(() => {
	resetModel(storyWithMaps({ id: 'A', initialActions: rowIds.map(wait) }));
	activeMap.setStartScene('A');
	actionSelection.clear();
	actionUndoManager.clear();
});

afterEach(() => {
	if (mounted) unmount(mounted);
	mounted = null;
	document.body.innerHTML = '';
});

describe('dragging a group', () => {
	it('shows seven rows as one placeholder with "+2 more", then drops them together as one undo step', () => {
		const zone = renderStartList();
		const records = [...startList()];
		selectRun('r1', 'r7');
		flushSync();
		const [r1, r2, , r4, r5, r6, r7, r8] = records;
		dnd(zone, 'consider', [r1, r2, shadow('r3'), r4, r5, r6, r7, r8], 'r3', TRIGGERS.DRAG_STARTED);
		dnd(zone, 'consider', [r1, r2, r4, r5, r6, r7, r8, shadow('r3')], 'r3', TRIGGERS.DRAGGED_OVER_INDEX);

		const placeholder = zone.querySelector('[data-group-placeholder]')!;
		expect([...placeholder.querySelectorAll('.truncate')].map((label) => label.textContent)).toEqual([
			'Wait r1',
			'Wait r2',
			'Wait r3',
			'Wait r4',
			'Wait r5'
		]);
		expect(placeholder.textContent).toContain('+2 more');
		const collapsed = rowIds.filter((id) => wrapper(id)?.classList.contains('h-0'));
		expect(collapsed).toEqual(['r1', 'r2', 'r4', 'r5', 'r6', 'r7']);
		// Nothing reaches the story before the drop.
		expect(ids(startList())).toEqual(rowIds);

		dnd(zone, 'finalize', [r1, r2, r4, r5, r6, r7, r8, records[2]], 'r3', TRIGGERS.DROPPED_INTO_ZONE);
		expect(ids(startList())).toEqual(['r8', 'r1', 'r2', 'r3', 'r4', 'r5', 'r6', 'r7']);
		// The story holds the records themselves, not reactive copies of them.
		expect(startList()[1]).toBe(r1);
		expect(zone.querySelector('[data-group-placeholder]')).toBeNull();
		expect(wrapper('r1').classList).not.toContain('h-0');
		expect(actionUndoManager.undoStack).toHaveLength(1);

		actionUndoManager.undo();
		expect(ids(startList())).toEqual(rowIds);
	});

	it('a drop back where it began, or outside the list, changes nothing and records nothing', () => {
		const zone = renderStartList();
		const records = [...startList()];
		// A scattered group dropped in place is not gathered.
		actionSelection.select('r2', 'single', rowIds);
		actionSelection.select('r5', 'add', rowIds);
		const story = get(storyStore);
		for (const trigger of [TRIGGERS.DROPPED_INTO_ZONE, TRIGGERS.DROPPED_OUTSIDE_OF_ANY]) {
			const withShadow = records.map((record) => (record.id === 'r5' ? shadow('r5') : record));
			dnd(zone, 'consider', withShadow, 'r5', TRIGGERS.DRAG_STARTED);
			dnd(zone, 'finalize', records, 'r5', trigger);
			expect(ids(startList())).toEqual(rowIds);
			expect(get(storyStore)).toBe(story);
			expect(actionUndoManager.undoStack).toHaveLength(0);
			expect([...zone.querySelectorAll('[role="row"]')].map((r) => r.getAttribute('data-action-id'))).toEqual(
				rowIds
			);
		}
	});

	it('turns the element following the pointer into a card with a count badge, a single row keeps its look', () => {
		const actions = startList();
		const drag = createActionListDragController(
			() => actions,
			() => {},
			() => '',
			() => ''
		);
		selectRun('r2', 'r8');
		const element = document.createElement('div');
		element.innerHTML = '<div role="row">Wait r4</div>';
		drag.transformDraggedElement(element, byId('r4'));
		expect(element.querySelector('[data-group-count]')!.textContent).toBe('7');
		expect(element.textContent).toContain('+2 more');
		expect(element.querySelector('[role="row"]')).toBeNull();

		const single = document.createElement('div');
		single.innerHTML = '<div role="row">Wait r1</div>';
		drag.transformDraggedElement(single, byId('r1'));
		expect(single.innerHTML).toBe('<div role="row">Wait r1</div>');
	});
});

describe('dimmed rows', () => {
	it('are the rows after the first top-level change of map; a conditional is judged by its own list', () => {
		resetModel(
			storyWithMaps({
				id: 'A',
				initialActions: [
					wait('a'),
					conditional('if', [wait('n1'), change('n2'), wait('n3')]),
					change('m'),
					wait('d'),
					conditional('if2', [wait('n4')])
				]
			})
		);
		activeMap.setStartScene('A');
		renderStartList();
		const dimmed = ['a', 'if', 'n1', 'n2', 'n3', 'm', 'd', 'if2', 'n4'].filter((id) =>
			row(id).classList.contains('opacity-50')
		);
		expect(dimmed).toEqual(['n3', 'd', 'if2']);
	});
});
