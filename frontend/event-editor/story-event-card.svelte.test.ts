import { flushSync, mount, tick, unmount, type Component } from 'svelte';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activeMap, storyStore, type ActionEntry, type StoryEvent } from '$model';
import { resetModel, storyWithMaps } from '$model/testing/fake-game';
import { toastStore } from '$shell/toasts/toast-store.svelte';
import InlineTextEdit from './InlineTextEdit.svelte';
import { collapsedStoryEventIds } from './side-panel/side-panel-stores';
import StoryEventCard from './StoryEventCard.svelte';

vi.mock('$app/navigation', () => ({ goto: vi.fn(async () => {}) }));
vi.mock('$env/dynamic/public', () => ({ env: {} }));

const wait = (id: string): ActionEntry => ({ id, type: 'waitTimerAction', name: `Wait ${id}`, time: 1 });
const event = (id: string, name: string, extra: Partial<StoryEvent> = {}): StoryEvent => ({
	id,
	name,
	actions: [wait(`${id}-w`)],
	...extra
});

const mounted: ReturnType<typeof mount>[] = [];
function render<Props extends Record<string, unknown>>(component: Component<Props>, props: Props) {
	const target = document.createElement('div');
	document.body.appendChild(target);
	const instance = mount(component, { target, props });
	mounted.push(instance);
	flushSync();
	return { target, instance };
}

const events = () => get(storyStore).maps[0].storyEvents;
const card = (id: string) => document.querySelector<HTMLElement>(`[data-story-event-id="${id}"]`)!;

function type(input: HTMLInputElement, text: string) {
	input.value = text;
	input.dispatchEvent(new Event('input', { bubbles: true }));
	flushSync();
}
function key(target: Element, name: string) {
	target.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true }));
	flushSync();
}
async function startEditing(root: Element): Promise<HTMLInputElement> {
	root.querySelector<HTMLButtonElement>('button')!.click();
	flushSync();
	await tick();
	const input = root.querySelector<HTMLInputElement>('input')!;
	expect(document.activeElement).toBe(input);
	return input;
}

beforeEach(() => {
	resetModel(
		storyWithMaps({
			id: 'A',
			storyEvents: [event('e1', 'Door'), event('e2', 'Chest'), event('e3', 'Well')]
		})
	);
	activeMap.setStartScene('A');
	collapsedStoryEventIds.set([]);
	toastStore.toasts.splice(0);
});

afterEach(() => {
	mounted.splice(0).forEach((component) => unmount(component));
	document.body.innerHTML = '';
});

describe('InlineTextEdit', () => {
	it.each([
		{ how: 'Enter', typed: '  Gate  ', end: (input: HTMLInputElement) => key(input, 'Enter'), saved: 'Gate' },
		{
			how: 'Escape after typing',
			typed: 'Gate',
			end: (input: HTMLInputElement) => key(input, 'Escape'),
			saved: 'Gate'
		},
		{
			how: 'the change event',
			typed: 'Gate',
			end: (input: HTMLInputElement) => input.dispatchEvent(new Event('change')),
			saved: 'Gate'
		},
		{
			how: 'spaces only',
			typed: '   ',
			end: (input: HTMLInputElement) => key(input, 'Enter'),
			saved: 'Fallback'
		}
	])('commits on $how', async ({ typed, end, saved }) => {
		const onchange = vi.fn();
		const { target } = render(InlineTextEdit, { value: 'Door', defaultValue: 'Fallback', onchange });
		const input = await startEditing(target);
		expect(input.selectionStart).toBe(0);
		expect(input.selectionEnd).toBe(4);
		type(input, typed);
		end(input);
		input.blur();
		flushSync();
		expect(onchange).toHaveBeenCalledTimes(1);
		expect(onchange).toHaveBeenCalledWith(saved);
		// Back at rest, showing the committed text.
		expect(target.querySelector('input')).toBeNull();
		expect(target.querySelector('button')!.textContent!.trim()).toBe(saved);
	});

	it('reports nothing when the text comes back unchanged, and shows default then placeholder at rest', async () => {
		const onchange = vi.fn();
		const { target } = render(InlineTextEdit, { value: 'Door', onchange });
		const input = await startEditing(target);
		type(input, ' Door ');
		key(input, 'Enter');
		expect(onchange).not.toHaveBeenCalled();

		const shown = (props: Record<string, unknown>) =>
			render(InlineTextEdit, props).target.querySelector('button')!.textContent!.trim();
		expect(shown({ value: '', defaultValue: 'Untitled', placeholder: 'Name' })).toBe('Untitled');
		expect(shown({ value: '', placeholder: 'Name' })).toBe('Name');
	});
});

describe('StoryEventCard', () => {
	it('renames the event in the story; a name of spaces becomes "Untitled event"', async () => {
		render(StoryEventCard, { storyEvent: structuredClone(events()[1]) });
		const header = card('e2').querySelector('header')!;
		let input = await startEditing(header);
		type(input, 'Treasure');
		key(input, 'Escape');
		input.blur();
		flushSync();
		expect(events()[1].name).toBe('Treasure');
		expect(events()[1].actions).toEqual([wait('e2-w')]);

		input = await startEditing(header);
		type(input, '   ');
		key(input, 'Enter');
		expect(events()[1].name).toBe('Untitled event');
		expect(header.querySelector('button')!.textContent!.trim()).toBe('Untitled event');
	});

	it('deletes after confirming, and "Undo" puts the event back at its index', () => {
		render(StoryEventCard, { storyEvent: structuredClone(events()[1]) });
		const dialog = card('e2').querySelector('dialog')!;
		dialog.showModal = vi.fn();
		dialog.close = vi.fn();
		card('e2').querySelector<HTMLButtonElement>('[aria-label="Delete event"]')!.click();
		expect(dialog.getAttribute('aria-label')).toBe('Delete Event: Chest');
		expect(dialog.textContent).toContain(
			'The event and its actions will be removed. "Undo" in the message that follows puts them back.'
		);
		[...dialog.querySelectorAll('button')].find((button) => button.textContent?.trim() === 'Delete')!.click();
		flushSync();
		expect(events().map((entry) => entry.id)).toEqual(['e1', 'e3']);
		const toast = toastStore.toasts.at(-1)!;
		expect(toast.message).toBe('Event deleted');
		toast.actions!.find((action) => action.label === 'Undo')!.onClick();
		expect(events().map((entry) => entry.id)).toEqual(['e1', 'e2', 'e3']);
		expect(events()[1].name).toBe('Chest');
	});

	it('folds its list; the fold outlives the card, and a hidden event shows only its list', () => {
		const first = render(StoryEventCard, { storyEvent: structuredClone(events()[0]) });
		const rows = () => card('e1').querySelectorAll('[role="row"]').length;
		expect(rows()).toBe(1);
		const toggle = card('e1').querySelector<HTMLButtonElement>('[aria-label="Collapse event"]')!;
		toggle.click();
		flushSync();
		expect(rows()).toBe(0);
		expect(toggle.getAttribute('aria-expanded')).toBe('false');
		expect(toggle.querySelector('span')!.classList).toContain('rotate-180');
		unmount(first.instance);
		mounted.splice(mounted.indexOf(first.instance), 1);
		render(StoryEventCard, { storyEvent: structuredClone(events()[0]) });
		expect(rows()).toBe(0);
		expect(get(collapsedStoryEventIds)).toEqual(['e1']);

		render(StoryEventCard, { storyEvent: event('h', 'Hidden', { hidden: true }) });
		expect(card('h').querySelector('header')).toBeNull();
		expect(card('h').querySelectorAll('[role="row"]').length).toBe(1);
		expect(card('h').querySelector('[data-testid="add-action-buttons"]')).not.toBeNull();
	});

	it('lists the actions the story holds now, not the record it was given', () => {
		render(StoryEventCard, { storyEvent: structuredClone(events()[0]) });
		storyStore.update((story) => {
			story.maps[0].storyEvents[0].actions.push(wait('late'));
			return story;
		});
		flushSync();
		expect(card('e1').querySelector('[data-action-id="late"]')).not.toBeNull();
	});
});
