import { flushSync, mount, tick, unmount, type Component } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activeMap, currentStory, type StoryEvent } from '$model';
import { resetModel, storyWithMaps } from '$model/testing/fake-game';
import StoryEventPicker from './StoryEventPicker.svelte';
import { eventActionLabels, pickerEvents, steppedActive } from './story-event-options';

let apps: ReturnType<typeof mount>[] = [];

const events: StoryEvent[] = [
	{ id: 'e1', name: 'Greet the baker', actions: [] },
	{
		id: 'e2',
		name: 'Open gate',
		actions: [
			{ id: 'a1', type: 'dialogueAction', name: 'Dialogue' },
			{
				id: 'c1',
				isConditional: true,
				variableId: '',
				comparison: '=',
				eqaulsTo: { type: 'constant', value: 0 },
				actions: []
			},
			{ id: 'a2', type: 'waitAction' },
			{ id: 'a3', type: 'dialogueAction', name: 'Dialogue' }
		]
	},
	{ id: 'hidden1', name: 'Choice branch', actions: [], hidden: true },
	{ id: 'e3', name: 'Bake bread', actions: [] }
];

function render(value = '') {
	const onChange = vi.fn();
	const target = document.createElement('div');
	document.body.appendChild(target);
	apps.push(
		mount(StoryEventPicker as Component<{ value: string; onChange: (id: string) => void }>, {
			target,
			props: { value, onChange }
		})
	);
	flushSync();
	const button = target.querySelector<HTMLButtonElement>('[role="combobox"]')!;
	return { target, button, onChange };
}

async function press(element: Element, key: string) {
	element.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
	flushSync();
	await tick();
	flushSync();
}

const listbox = () => document.querySelector<HTMLElement>('[role="listbox"]');
const options = () => [...document.querySelectorAll<HTMLElement>('[role="option"]')];
const activeOption = (button: HTMLElement) => {
	const id = button.getAttribute('aria-activedescendant');
	return id ? document.getElementById(id) : null;
};
const searchField = () => document.querySelector<HTMLInputElement>('input[aria-label="Search events"]')!;

beforeEach(() => {
	resetModel(storyWithMaps({ id: 'A', storyEvents: structuredClone(events) }));
	activeMap.setStartScene('A');
});

afterEach(() => {
	for (const app of apps) unmount(app);
	apps = [];
	document.body.innerHTML = '';
});

describe('the event picker button', () => {
	it('shows the chosen event (hidden ones too), "Untitled event", or the placeholder', () => {
		expect(render('e2').button.textContent).toContain('Open gate');
		expect(render('hidden1').button.textContent).toContain('Choice branch');
		expect(render('').button.textContent).toContain('Select event...');
		currentStory().maps[0].storyEvents[0].name = '';
		expect(render('e1').button.textContent).toContain('Untitled event');
	});

	it('is a combobox naming its list, its open state and the active option', async () => {
		const { button } = render('e3');
		expect(button.getAttribute('aria-expanded')).toBe('false');
		await press(button, 'ArrowDown');
		expect(button.getAttribute('aria-expanded')).toBe('true');
		expect(button.getAttribute('aria-controls')).toBe(listbox()?.id);
		expect(activeOption(button)?.textContent).toContain('Bake bread');
		expect(
			options().find((option) => option.getAttribute('aria-selected') === 'true')?.textContent
		).toContain('Bake bread');
	});
});

describe('keys', () => {
	it('ArrowDown opens with the chosen event active; Enter picks it again and closes; focus returns', async () => {
		const { button, onChange } = render('e2');
		button.focus();
		await press(button, 'ArrowDown');
		expect(listbox()).not.toBeNull();
		expect(document.activeElement).toBe(searchField());
		expect(activeOption(button)?.textContent).toContain('Open gate');
		await press(searchField(), 'Enter');
		expect(onChange).toHaveBeenCalledWith('e2');
		expect(listbox()).toBeNull();
		expect(document.activeElement).toBe(button);
	});

	it('Escape closes without a change and gives the focus back to the button', async () => {
		const { button, onChange } = render('e2');
		await press(button, 'Enter');
		await press(searchField(), 'ArrowDown');
		window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
		flushSync();
		expect(listbox()).toBeNull();
		expect(onChange).not.toHaveBeenCalled();
		expect(document.activeElement).toBe(button);
	});

	it('arrows move the active option and wrap around; hidden events are never offered', async () => {
		const { button, onChange } = render('');
		await press(button, 'ArrowUp');
		expect(options().map((option) => option.textContent)).toHaveLength(3);
		expect(options().some((option) => option.textContent?.includes('Choice branch'))).toBe(false);
		// Nothing chosen: the first option is active on opening.
		expect(activeOption(button)?.textContent).toContain('Greet the baker');
		await press(searchField(), 'ArrowUp');
		expect(activeOption(button)?.textContent).toContain('Bake bread');
		await press(searchField(), 'ArrowDown');
		expect(activeOption(button)?.textContent).toContain('Greet the baker');
		await press(searchField(), 'ArrowDown');
		await press(searchField(), 'Enter');
		expect(onChange).toHaveBeenCalledWith('e2');
	});

	it('hovering makes an option active and a click picks it', async () => {
		const { button, onChange } = render('e1');
		await press(button, 'ArrowDown');
		options()[2].dispatchEvent(new MouseEvent('mouseenter'));
		flushSync();
		expect(activeOption(button)?.textContent).toContain('Bake bread');
		options()[2].click();
		flushSync();
		expect(onChange).toHaveBeenCalledWith('e3');
		expect(listbox()).toBeNull();
	});
});

describe('search and creation', () => {
	it('filters by name; an active option outside the shorter list falls back to the first', async () => {
		const { button } = render('');
		await press(button, 'ArrowDown');
		await press(searchField(), 'ArrowUp'); // the last of three
		const field = searchField();
		field.value = '  BAK ';
		field.dispatchEvent(new Event('input', { bubbles: true }));
		flushSync();
		expect(options().map((option) => option.textContent?.trim().split('\n')[0])).toEqual([
			expect.stringContaining('Greet the baker'),
			expect.stringContaining('Bake bread')
		]);
		expect(activeOption(button)?.textContent).toContain('Greet the baker');
		field.value = 'dragon';
		field.dispatchEvent(new Event('input', { bubbles: true }));
		flushSync();
		expect(options()).toHaveLength(0);
		expect(listbox()?.textContent).toContain('No events found.');
		expect(button.hasAttribute('aria-activedescendant')).toBe(false);
	});

	it('opening again clears the search', async () => {
		const { button } = render('');
		await press(button, 'ArrowDown');
		searchField().value = 'gate';
		searchField().dispatchEvent(new Event('input', { bubbles: true }));
		flushSync();
		expect(options()).toHaveLength(1);
		await press(searchField(), 'Escape');
		window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
		flushSync();
		await press(button, 'ArrowDown');
		expect(searchField().value).toBe('');
		expect(options()).toHaveLength(3);
	});

	it('"+ Create event" adds "Event <visible events + 1>" to the map and picks it at once', async () => {
		const { button, onChange } = render('e1');
		await press(button, 'ArrowDown');
		const create = [...document.querySelectorAll('button')].find((entry) =>
			entry.textContent?.includes('+ Create event')
		)!;
		create.click();
		flushSync();
		const stored = currentStory().maps[0].storyEvents;
		expect(stored).toHaveLength(5);
		const created = stored[4];
		expect(created).toMatchObject({ name: 'Event 4' });
		expect(created.hidden).toBeFalsy();
		expect(onChange).toHaveBeenCalledWith(created.id);
		expect(listbox()).toBeNull();
		expect(document.activeElement).toBe(button);
	});
});

describe('option texts', () => {
	it.each<[string, StoryEvent, string[]]>([
		['no actions', { id: 'x', name: 'x', actions: [] }, ['No actions']],
		[
			'a conditional and an unnamed action, more than three',
			events[1],
			['Dialogue', 'if', 'Untitled action...']
		],
		[
			'exactly three',
			{ id: 'x', name: 'x', actions: events[1].actions.slice(0, 3) },
			['Dialogue', 'if', 'Untitled action']
		]
	])('%s', (_case, event, labels) => {
		expect(eventActionLabels(event)).toEqual(labels);
	});

	it('steps from none to the first and wraps both ways', () => {
		expect([
			steppedActive(-1, 3, -1),
			steppedActive(0, 3, -1),
			steppedActive(2, 3, 1),
			steppedActive(0, 0, 1)
		]).toEqual([0, 2, 0, -1]);
		expect(pickerEvents(events, '').map((event) => event.id)).toEqual(['e1', 'e2', 'e3']);
	});
});
