import { flushSync, mount, unmount, type Component } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activeMap, type Action, type ActionEntry, type StoryVariable } from '$model';
import { resetModel, storyWithMaps } from '$model/testing/fake-game';
import type { ParameterDefinition } from '$runtime/actions/types';
import { pluginRegistry, type PluginActionDefinition } from '$runtime/plugins/plugin-registry';
import ActionParameterForm from './ActionParameterForm.svelte';
import { registerParameterInput, type ParameterInputProps } from './input-registry';
import InMapImageSelect from './InMapImageSelect.svelte';
import InMapNpcSelect from './InMapNpcSelect.svelte';
import InMapStoryEventSelect from './InMapStoryEventSelect.svelte';
import StubKindInput from './testing/StubKindInput.svelte';
import VariableValueInput from './VariableValueInput.svelte';

vi.mock('$app/navigation', () => ({ goto: vi.fn(async () => {}), afterNavigate: () => {} }));
vi.mock('$app/state', () => ({ page: { url: new URL('http://localhost/editor/s1/maps/A/a1') } }));
vi.mock('$env/dynamic/public', () => ({ env: {} }));

const mounted: ReturnType<typeof mount>[] = [];
function render<Props extends Record<string, unknown>>(component: Component<Props>, props: Props) {
	const target = document.createElement('div');
	document.body.appendChild(target);
	mounted.push(mount(component, { target, props }));
	flushSync();
	return target;
}

function renderForm(action: ActionEntry) {
	const onchange = vi.fn();
	const target = render(ActionParameterForm as Component<{ action: ActionEntry; onchange: () => void }>, {
		action,
		onchange
	});
	return { target, onchange };
}

/** Registers a plug-in with one action and gives a new record of it. */
function pluginAction(
	parameterDefs: Record<string, ParameterDefinition>,
	extra: Partial<PluginActionDefinition> = {},
	pluginParams: Record<string, unknown> = {}
): Action {
	pluginRegistry.register({
		name: 'Tester',
		version: '2.1',
		actions: [{ name: 'Probe', parameterDefs, execute: () => {}, ...extra }]
	});
	return {
		id: 'p1',
		type: 'plugin:tester:probe',
		name: 'Probe',
		pluginName: 'Tester',
		actionName: 'Probe',
		pluginParams
	};
}

const field = (target: HTMLElement, label: string) => {
	const caption = [...target.querySelectorAll('label')].find(
		(element) => element.textContent?.trim() === label
	);
	if (!caption) throw new Error(`no field "${label}"`);
	return caption.closest('div.grid, div.flex-col')!.querySelector('div:last-child')!;
};

function type(element: HTMLInputElement | HTMLTextAreaElement, text: string, event = 'input') {
	element.value = text;
	element.dispatchEvent(new Event(event, { bubbles: true }));
	flushSync();
}

const variables: StoryVariable[] = [
	{ id: 'n', name: 'Coins', type: 'number', defaultValue: 3 },
	{ id: 'b', name: 'Has key', type: 'boolean', defaultValue: false },
	{ id: 's', name: 'Hero name', type: 'string', defaultValue: '' }
];

beforeEach(() => {
	vi.spyOn(console, 'log').mockImplementation(() => {});
	const story = storyWithMaps({ id: 'A' });
	story.variables = structuredClone(variables);
	resetModel(story);
	activeMap.setStartScene('A');
	pluginRegistry.clear();
});

afterEach(() => {
	for (const app of mounted.splice(0)) unmount(app);
	document.body.innerHTML = '';
	pluginRegistry.clear();
	vi.restoreAllMocks();
});

describe('what the form shows', () => {
	it('a plug-in action without parameters shows its plug-in and "No action config."', () => {
		const { target } = renderForm(pluginAction({}));
		expect(target.textContent).toContain('Tester v2.1');
		expect(target.querySelector('strong')?.textContent).toBe('Tester');
		expect(target.textContent).toContain('No action config.');
	});

	it('an unknown type shows a warning and still the delete button', () => {
		const { target } = renderForm({ id: 'x', type: 'noSuchAction' });
		expect(target.querySelector('[role="alert"]')?.textContent).toContain(
			'Unknown action type: noSuchAction'
		);
		expect([...target.querySelectorAll('button')].map((button) => button.textContent?.trim())).toContain(
			'Delete action'
		);
		expect(target.textContent).not.toContain('No action config.');
	});

	it('a kind the form does not know shows a message in its field', () => {
		const { target } = renderForm(
			pluginAction({ odd: { label: 'Odd', type: 'sparkles' as never, defaultValue: null } })
		);
		expect(field(target, 'Odd').textContent).toContain('Unsupported parameter type: sparkles');
	});

	it('a registered input replaces the plain one of its kind until it is taken out', () => {
		const action = pluginAction({
			where: { label: 'Where', type: 'map-position', defaultValue: { x: 4, y: 5 } }
		});
		const unregister = registerParameterInput(
			'map-position',
			StubKindInput as Component<ParameterInputProps>
		);
		let { target } = renderForm(action);
		const stub = target.querySelector<HTMLButtonElement>('[data-testid="stub-kind-input"]')!;
		expect(stub.textContent).toBe('where={"x":4,"y":5}');
		stub.click();
		flushSync();
		expect(action.pluginParams).toEqual({ where: { x: 9, y: 9 } });

		unregister();
		for (const app of mounted.splice(0)) unmount(app);
		({ target } = renderForm(action));
		// The plain stand-in: number fields for the point.
		const inputs = field(target, 'Where').querySelectorAll<HTMLInputElement>('input[type="number"]');
		expect([...inputs].map((input) => input.value)).toEqual(['9', '9']);
		expect(target.querySelector('[data-testid="stub-kind-input"]')).toBeNull();
	});
});

describe('visibility', () => {
	const defs: Record<string, ParameterDefinition> = {
		mode: { label: 'Mode', type: 'string', defaultValue: 'fast', hidden: true },
		speed: { label: 'Speed', type: 'number', defaultValue: 1 },
		note: { label: 'Note', type: 'string', defaultValue: '' }
	};

	it('hides the hidden parameter but gives its value to the predicates', () => {
		const seen: Record<string, unknown>[] = [];
		const action = pluginAction(defs, {
			parameterVisibility: {
				speed: (values) => {
					seen.push(values);
					return values.mode === 'fast';
				}
			}
		});
		let { target } = renderForm(action);
		expect(seen.at(-1)).toEqual({ mode: 'fast', speed: 1, note: '' });
		expect(target.textContent).toContain('Speed');
		expect(target.textContent).not.toContain('Mode');

		for (const app of mounted.splice(0)) unmount(app);
		action.pluginParams = { mode: 'slow' };
		({ target } = renderForm(action));
		expect(target.textContent).not.toContain('Speed');
		expect(target.textContent).toContain('Note');
		// The form never wrote the hidden value.
		expect(action.pluginParams).toEqual({ mode: 'slow' });
	});

	it('a predicate that throws shows its parameter, logs, and the form keeps working', () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		const action = pluginAction(defs, {
			parameterVisibility: {
				speed: () => {
					throw new Error('plug-in bug');
				},
				note: (values) => values.speed !== 7
			}
		});
		const { target, onchange } = renderForm(action);
		expect(error).toHaveBeenCalled();
		const speed = field(target, 'Speed').querySelector<HTMLInputElement>('input')!;
		type(speed, '7');
		expect(action.pluginParams).toEqual({ speed: 7 });
		expect(onchange).toHaveBeenCalledTimes(1);
		// The other predicate still runs on the new values.
		expect(target.textContent).not.toContain('Note');
	});
});

describe('values', () => {
	it('a JSON field keeps invalid text with a message and stores the parsed value once fixed', () => {
		const action = pluginAction({
			data: { label: 'Data', type: 'string', json: true, defaultValue: { a: 1 } }
		});
		const { target } = renderForm(action);
		const area = field(target, 'Data').querySelector('textarea')!;
		expect(area.value).toBe('{\n  "a": 1\n}');

		type(area, '{"a": ');
		expect(action.pluginParams).toEqual({ data: '{"a": ' });
		expect(target.textContent).toContain('Invalid JSON');
		expect(area.value).toBe('{"a": ');

		type(area, '{"a": [2]}');
		expect(action.pluginParams).toEqual({ data: { a: [2] } });
		expect(target.textContent).not.toContain('Invalid JSON');
	});

	it('a cleared number stores 0 and a cleared nullable choice stores null', () => {
		const action = pluginAction({
			count: { label: 'Count', type: 'number', defaultValue: 5 },
			speed: { label: 'Speed', type: 'number', defaultValue: 1.5, positive: true },
			side: {
				label: 'Side',
				type: 'string-enum',
				nullable: true,
				defaultValue: 'l',
				options: [
					{ label: 'Left', value: 'l' },
					{ label: 'Right', value: 'r', disabled: true }
				]
			},
			plain: {
				label: 'Plain',
				type: 'string-enum',
				defaultValue: 'l',
				options: [{ label: 'Left', value: 'l' }]
			}
		});
		const { target } = renderForm(action);
		const count = field(target, 'Count').querySelector('input')!;
		expect(count.value).toBe('5');
		type(count, '', 'change');
		expect(count.value).toBe('0');
		// A number meant above 0 (a speed multiplier) goes back to its default instead.
		const speed = field(target, 'Speed').querySelector('input')!;
		type(speed, '', 'change');
		expect([speed.value, (action.pluginParams as Record<string, unknown>).speed]).toEqual(['1.5', 1.5]);

		const side = field(target, 'Side').querySelector('select')!;
		expect([...side.options].map((option) => [option.text, option.disabled])).toEqual([
			['Select option', true],
			['Left', false],
			['Right', true]
		]);
		side.value = '';
		side.dispatchEvent(new Event('change', { bubbles: true }));
		const plain = field(target, 'Plain').querySelector('select')!;
		plain.value = '';
		plain.dispatchEvent(new Event('change', { bubbles: true }));
		flushSync();
		expect(action.pluginParams).toEqual({ count: 0, speed: 1.5, side: null, plain: '' });
	});

	it('built-in values are own fields, defaults fill null ones, and each edit is one change', () => {
		const action: Action = { id: 'w', type: 'waitTimerAction', name: 'Wait', time: null };
		const { target, onchange } = renderForm(action);
		const input = target.querySelector<HTMLInputElement>('input[type="number"]')!;
		expect(input.value).toBe('2500');
		type(input, '2.5');
		expect(action.time).toBe(2.5);
		expect(action.pluginParams).toBeUndefined();
		expect(onchange).toHaveBeenCalledTimes(1);
	});
});

describe('variable values', () => {
	it.each([
		['number', 0],
		['boolean', false],
		['string', '']
	] as const)('"Constant" for a %s variable writes its default', (variableType, expected) => {
		const onchange = vi.fn();
		const target = render(VariableValueInput, {
			value: { type: 'variable', variableId: 'n' },
			variableType,
			onchange
		});
		target.querySelector<HTMLButtonElement>('button[aria-label="Value source"]')!.click();
		flushSync();
		const menu = [...document.querySelectorAll<HTMLButtonElement>('.menu button')];
		menu.find((button) => button.textContent?.trim() === 'Constant')!.click();
		expect(onchange).toHaveBeenCalledWith({ type: 'constant', value: expected });
	});

	it("offers only variables of its type, and a constant of the sibling variable's type", () => {
		const action: Action = { id: 's', type: 'setVariableAction', name: 'Set variable', variableId: 'b' };
		const { target } = renderForm(action);
		// A boolean variable: the constant is the joined True / False buttons.
		const trueButton = target.querySelector<HTMLInputElement>('input[aria-label="True"]');
		expect(trueButton).not.toBeNull();
		trueButton!.click();
		flushSync();
		expect(action.value).toEqual({ type: 'constant', value: true });

		target.querySelector<HTMLButtonElement>('button[aria-label="Value source"]')!.click();
		flushSync();
		const names = [...document.querySelectorAll('.menu li')].map((item) => item.textContent?.trim());
		expect(names).toEqual(['Constant', 'Has key']);
	});
});

describe('placed-on-map selects', () => {
	it("label what the map's actions place, naming the placing action", () => {
		const story = storyWithMaps({
			id: 'A',
			initialActions: [
				{
					id: 's1',
					type: 'spawnNPCAction',
					name: 'Bring the smith',
					inGameCharacterId: 'npc1',
					characterId: 'smith'
				},
				{ id: 's2', type: 'spawnNPCAction', name: '', inGameCharacterId: 'npc2', characterId: 'gone' },
				// Without an instance id nothing is placed.
				{ id: 's3', type: 'spawnNPCAction', name: 'Half', characterId: 'smith' },
				{
					id: 'i1',
					type: 'showImageAction',
					name: 'Show Image',
					imageId: 'sky',
					imageProperties: { inGameImageId: 'img1' }
				},
				{ id: 'e1', type: 'addStoryEventAction', name: 'Open door', storyEventId: 'ev', instanceId: 'x1' },
				{ id: 'e2', type: 'addStoryEventAction', name: '', storyEventId: 'lost', instanceId: 'x2' }
			],
			storyEvents: [{ id: 'ev', name: 'Door', actions: [] }]
		});
		story.characters = [{ id: 'smith', name: 'Smith' } as (typeof story.characters)[number]];
		story.images = [{ id: 'sky', name: 'Sky', url: '' }];
		const game = resetModel(story);
		activeMap.setStartScene('A');
		game.getScene('A')!.create();
		const options = (target: HTMLElement) =>
			[...target.querySelectorAll('option')].map((option) => [option.value, option.text]);
		expect(options(render(InMapNpcSelect, { showPlayerOption: true }))).toEqual([
			['', 'No NPC selected'],
			['player', 'Player'],
			['npc1', 'Smith (From action: Bring the smith)'],
			['npc2', 'Unknown NPC (From action: Spawn NPC)']
		]);
		expect(options(render(InMapImageSelect, {}))).toEqual([
			['', 'No image selected'],
			['img1', 'Sky (From action: Show Image)']
		]);
		const events = render(InMapStoryEventSelect, { value: '' });
		expect(options(events)).toEqual([
			['', 'No event selected'],
			['x1', 'Door (From action: Open door)'],
			['x2', 'Unknown event (From action: Add event)']
		]);
		expect(events.querySelector('select')!.classList.contains('select-warning')).toBe(true);
	});

	it('a map without spawn actions offers only the placeholder, and "Player" when asked', () => {
		const options = (target: HTMLElement) =>
			[...target.querySelectorAll('option')].map((option) => option.text);
		expect(options(render(InMapNpcSelect, {}))).toEqual(['No NPC selected']);
		expect(options(render(InMapNpcSelect, { showPlayerOption: true }))).toEqual([
			'No NPC selected',
			'Player'
		]);
	});
});
