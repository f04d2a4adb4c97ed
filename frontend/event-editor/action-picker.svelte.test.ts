import { flushSync, mount, unmount, type Component } from 'svelte';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activeMap, storyStore, type ActionEntry } from '$model';
import { resetModel, storyWithMaps } from '$model/testing/fake-game';
import { actionCategories } from '$runtime/actions/types';
import { pluginRegistry } from '$runtime/plugins/plugin-registry';
import { actionCategory, addPickedAction, searchQuery } from './action-picker';
import ActionPicker from './ActionPicker.svelte';
import AddActionButtons from './AddActionButtons.svelte';
import PickerInList from './testing/PickerInList.svelte';

const { goto } = vi.hoisted(() => ({ goto: vi.fn(async (_href: string) => {}) }));
vi.mock('$app/navigation', () => ({ goto, afterNavigate: () => {} }));
vi.mock('$env/dynamic/public', () => ({ env: {} }));

const mounted: ReturnType<typeof mount>[] = [];
function render<Props extends Record<string, unknown>>(component: Component<Props>, props: Props) {
	const target = document.createElement('div');
	document.body.appendChild(target);
	mounted.push(mount(component, { target, props }));
	flushSync();
	return target;
}

const map = () => get(storyStore).maps[0];
const wait = (id: string): ActionEntry => ({ id, type: 'waitTimerAction', name: 'Wait', time: 1 });
const dialog = () => document.querySelector<HTMLDialogElement>('dialog[aria-label="Add game action"]')!;
const buttonNamed = (root: ParentNode, text: string) =>
	[...root.querySelectorAll<HTMLButtonElement>('button')].find(
		(button) => button.textContent?.trim() === text
	)!;
const sectionTitles = () => [...dialog().querySelectorAll('section h4')].map((title) => title.textContent);
const card = (type: string) => dialog().querySelector<HTMLButtonElement>(`[data-action-type="${type}"]`)!;

function click(element: HTMLElement) {
	element.click();
	flushSync();
}

function openPicker(props: Record<string, unknown> = {}) {
	const target = render(PickerInList as Component<Record<string, unknown>>, props);
	click(buttonNamed(target, '+ Action...'));
	return target;
}

beforeEach(() => {
	// happy-dom's dialog: showModal / close set `open` and close fires "close".
	vi.spyOn(console, 'log').mockImplementation(() => {});
	resetModel(
		storyWithMaps({
			id: 'A',
			initialActions: [
				wait('a1'),
				{
					isConditional: true,
					id: 'if1',
					variableId: '',
					comparison: '=',
					eqaulsTo: { type: 'constant', value: '' },
					actions: [wait('i')]
				},
				wait('a3')
			],
			storyEvents: [{ id: 'ev', name: 'Door', actions: [] }]
		})
	);
	activeMap.setStartScene('A');
	pluginRegistry.clear();
	actionCategory.set(null);
	searchQuery.set('');
	goto.mockClear();
});

afterEach(() => {
	for (const app of mounted.splice(0)) unmount(app);
	document.body.innerHTML = '';
	pluginRegistry.clear();
	vi.useRealTimers();
	vi.restoreAllMocks();
});

describe('choosing a card', () => {
	it("adds a Dialogue record with exactly its defaults and opens its page with the list's trail", async () => {
		openPicker();
		click(card('dialogueAction'));
		await vi.waitFor(() => expect(goto).toHaveBeenCalled());
		const added = map().initialActions.at(-1)!;
		expect(added).toEqual({ type: 'dialogueAction', name: 'Dialogue', id: added.id, dialogueSource: '' });
		expect(Object.keys(added)).toEqual(['type', 'name', 'id', 'dialogueSource']);
		expect(goto).toHaveBeenCalledWith(`/editor/s1/maps/A/${added.id}?bc=start`);
		await vi.waitFor(() => expect(dialog().open).toBe(false));
	});

	it('a plug-in action carries its plug-in, its action name and the defaults under pluginParams only', async () => {
		pluginRegistry.register({
			name: 'Weather Kit',
			version: '1.0',
			actions: [
				{
					name: 'Make rain',
					description: 'Rain on the map',
					parameterDefs: {
						drops: { label: 'Drops', type: 'number', defaultValue: 40 },
						tint: { label: 'Tint', type: 'string', defaultValue: { r: 1 } }
					},
					execute: () => {}
				}
			]
		});
		openPicker({ storyEventId: 'ev' });
		expect(sectionTitles()).toContain('Weather Kit');
		click(card('plugin:weather-kit:make-rain'));
		await vi.waitFor(() => expect(goto).toHaveBeenCalled());
		const added = map().storyEvents[0].actions[0];
		expect(added).toEqual({
			type: 'plugin:weather-kit:make-rain',
			name: 'Make rain',
			id: added.id,
			pluginName: 'Weather Kit',
			actionName: 'Make rain',
			pluginParams: { drops: 40, tint: { r: 1 } }
		});
		// Each new action gets its own copy of an object default.
		const definitionDefault = pluginRegistry.getAction('plugin:weather-kit:make-rain')!.actionDef
			.parameterDefs.tint.defaultValue;
		expect((added.pluginParams as { tint: unknown }).tint).not.toBe(definitionDefault);
		expect(goto).toHaveBeenCalledWith(`/editor/s1/maps/A/${added.id}?bc=event%3Aev`);
	});

	it('inserts next to the given action, inside a conditional when it names one', () => {
		const before = addPickedAction('stopEventAction', {
			storyEventId: '',
			conditionalId: '',
			insertRelativeTo: { id: 'a3', position: 'before' }
		})!;
		const inside = addPickedAction('stopEventAction', {
			storyEventId: '',
			conditionalId: 'if1',
			insertRelativeTo: { id: 'i', position: 'after' }
		})!;
		expect(map().initialActions.map((action) => action.id)).toEqual(['a1', 'if1', before.id, 'a3']);
		expect(
			(map().initialActions[1] as { actions: ActionEntry[] }).actions.map((action) => action.id)
		).toEqual(['i', inside.id]);
	});

	it('draws the new id against every id of the map, nested ones too', () => {
		// 0.5 draws "i" (a nested action's id), 0.25 draws "9".
		const random = vi.spyOn(Math, 'random').mockReturnValueOnce(0.5).mockReturnValueOnce(0.25);
		const added = addPickedAction('stopEventAction', { storyEventId: '', conditionalId: '' })!;
		expect(added.id).toBe('9');
		random.mockRestore();
	});

	it('an unknown type logs and adds nothing', () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		const before = JSON.stringify(get(storyStore));
		expect(addPickedAction('plugin:gone:away', { storyEventId: '', conditionalId: '' })).toBeUndefined();
		expect(addPickedAction('notAType', { storyEventId: '', conditionalId: '' })).toBeUndefined();
		expect(error).toHaveBeenCalledWith('No defaults found for action type notAType');
		expect(JSON.stringify(get(storyStore))).toBe(before);
	});

	it('shows a loading indicator from 300 ms after the choice until the page is reached', async () => {
		vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
		let arrive: () => void = () => {};
		goto.mockImplementationOnce(() => new Promise<void>((resolve) => (arrive = resolve)));
		openPicker();
		click(card('dialogueAction'));
		vi.advanceTimersByTime(299);
		flushSync();
		expect(dialog().querySelector('[role="status"]')).toBeNull();
		vi.advanceTimersByTime(1);
		flushSync();
		expect(dialog().querySelector('[role="status"]')).not.toBeNull();
		expect(dialog().textContent).not.toContain('Add game action');
		arrive();
		await vi.waitFor(() => expect(dialog().open).toBe(false));
	});
});

describe('the lists', () => {
	it('the search field has the keys as soon as the dialog opens, before a frame is drawn', () => {
		openPicker();
		const search = dialog().querySelector<HTMLInputElement>('input[placeholder="Search actions..."]');
		expect(search).not.toBeNull();
		expect(document.activeElement).toBe(search);
	});

	it('"Plugins" without plug-ins shows only its notice; choosing it again shows every category', () => {
		openPicker();
		expect(sectionTitles()).toEqual([...actionCategories]);
		expect(dialog().textContent).toContain('No plugins installed');

		click(buttonNamed(dialog(), 'Plugins'));
		expect(sectionTitles()).toEqual([]);
		expect(dialog().textContent).toContain('No plugins installed');
		expect(dialog().textContent).toContain('Add plugins in Project -> Plugins');
		expect(dialog().textContent).toContain('No actions found.');
		expect(buttonNamed(dialog(), 'Plugins').getAttribute('aria-pressed')).toBe('true');

		click(buttonNamed(dialog(), 'Plugins'));
		expect(sectionTitles()).toEqual([...actionCategories]);
		expect(buttonNamed(dialog(), 'All').getAttribute('aria-pressed')).toBe('true');
	});

	it('a category chip and the search narrow the cards; a search matching nothing says so', () => {
		openPicker();
		click(buttonNamed(dialog(), 'Camera'));
		expect(sectionTitles()).toEqual(['Camera']);
		expect(dialog().textContent).not.toContain('No plugins installed');

		click(buttonNamed(dialog(), 'All'));
		searchQuery.set('DIALOGUE');
		flushSync();
		expect(sectionTitles()).toEqual(['UI']);
		expect(card('dialogueAction')).not.toBeNull();

		searchQuery.set('zzzz-nothing');
		flushSync();
		expect(sectionTitles()).toEqual([]);
		expect(dialog().textContent).toContain('No actions found.');
	});

	it('"+ Conditional" appends a fresh conditional to its list, and nothing without an active map', () => {
		const target = render(AddActionButtons, { storyEventId: 'ev' });
		click(buttonNamed(target, '+ Conditional'));
		const [added] = map().storyEvents[0].actions;
		expect(added).toEqual({
			isConditional: true,
			id: added.id,
			variableId: '',
			comparison: '=',
			eqaulsTo: { type: 'constant', value: '' },
			actions: []
		});
		expect(added.id).toMatch(/^[a-z0-9]{1,8}$/);

		activeMap.clear();
		const before = JSON.stringify(get(storyStore));
		click(buttonNamed(target, '+ Conditional'));
		expect(JSON.stringify(get(storyStore))).toBe(before);
	});

	it('Cancel closes the dialog and reports it', () => {
		const onclosed = vi.fn();
		render(ActionPicker, { openOnMount: true, hideTrigger: true, onclosed });
		expect(dialog().open).toBe(true);
		expect(document.body.textContent).not.toContain('+ Action...');
		click(buttonNamed(dialog(), 'Cancel'));
		expect(dialog().open).toBe(false);
		expect(onclosed).toHaveBeenCalledTimes(1);
	});
});
