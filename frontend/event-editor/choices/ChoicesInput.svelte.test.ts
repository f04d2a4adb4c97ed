import { flushSync, mount, tick, unmount, type Component } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activeMap, currentStory, type Action, type ActionEntry, type Choice } from '$model';
import { resetModel, storyWithMaps } from '$model/testing/fake-game';
import ActionParameterForm from '../parameter-form/ActionParameterForm.svelte';
import { registerChoicesInput } from './register';

vi.mock('$app/navigation', () => ({ goto: vi.fn(async () => {}), afterNavigate: () => {} }));
vi.mock('$app/state', () => ({ page: { url: new URL('http://localhost/editor/s1/maps/A/ask') } }));
vi.mock('$env/dynamic/public', () => ({ env: {} }));

let apps: ReturnType<typeof mount>[] = [];
let unregister = () => {};

function renderForm(action: ActionEntry) {
	const target = document.createElement('div');
	document.body.appendChild(target);
	apps.push(
		mount(ActionParameterForm as Component<{ action: ActionEntry; onchange: () => void }>, {
			target,
			props: { action, onchange: () => {} }
		})
	);
	flushSync();
	return target;
}

const button = (target: ParentNode, name: string) =>
	[...target.querySelectorAll<HTMLButtonElement>('button')].find(
		(entry) => entry.textContent?.trim() === name || entry.getAttribute('aria-label') === name
	);

function press(target: ParentNode, name: string) {
	const found = button(target, name);
	if (!found) throw new Error(`no button "${name}"`);
	found.click();
	flushSync();
}

const events = () => currentStory().maps[0].storyEvents;
const choicesOf = (action: Action) => action.choices as Choice[];

beforeEach(() => {
	resetModel(storyWithMaps({ id: 'A', storyEvents: [{ id: 'door', name: 'Door', actions: [] }] }));
	activeMap.setStartScene('A');
	unregister = registerChoicesInput();
	HTMLDialogElement.prototype.showModal ??= function (this: HTMLDialogElement) {
		this.setAttribute('open', '');
	};
});

afterEach(() => {
	for (const app of apps) unmount(app);
	apps = [];
	unregister();
	document.body.innerHTML = '';
});

describe('the choices input', () => {
	it('adding two choices makes two hidden events; removing the first deletes only its event', () => {
		const action: Action = { id: 'ask', type: 'choicesAction', text: 'Which way?', choices: [] };
		const target = renderForm(action);
		expect(target.textContent).toContain('No choices added.');

		press(target, '+ Add choice');
		press(target, '+ Add choice');
		const [first, second] = choicesOf(action);
		expect(choicesOf(action)).toEqual([
			{ text: '', choiceId: expect.any(String), storyEventId: expect.any(String) },
			{ text: '', choiceId: expect.any(String), storyEventId: expect.any(String) }
		]);
		expect(first.choiceId).not.toBe(second.choiceId);
		expect(events().map((event) => [event.id, !!event.hidden])).toEqual([
			['door', false],
			[first.storyEventId, true],
			[second.storyEventId, true]
		]);
		// Each choice shows its hidden event's list, without a card header.
		expect(target.querySelectorAll('[data-testid="story-event-card"]')).toHaveLength(2);
		expect(target.querySelector('[aria-label="Event name"]')).toBeNull();
		expect(target.querySelector('[aria-label="Delete event"]')).toBeNull();

		press(target, 'Remove choice 1');
		expect(choicesOf(action)).toEqual([second]);
		expect(events().map((event) => event.id)).toEqual(['door', second.storyEventId]);
		expect(target.querySelectorAll('[data-choice-id]')).toHaveLength(1);
	});

	it("editing a choice's text replaces that choice with a copy holding the new text", async () => {
		const action: Action = {
			id: 'ask',
			type: 'choicesAction',
			choices: [
				{ text: 'Left', choiceId: 'c1', storyEventId: 'door' },
				{ text: 'Right', choiceId: 'c2', storyEventId: 'door' }
			]
		};
		const before = structuredClone(action.choices) as Choice[];
		const target = renderForm(action);
		press(target, 'Right');
		await tick();
		const field = target.querySelector<HTMLInputElement>('input[aria-label="Choice 2 text"]')!;
		field.value = '  Straight on ';
		field.dispatchEvent(new Event('input', { bubbles: true }));
		field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
		flushSync();
		expect(action.choices).toEqual([before[0], { ...before[1], text: 'Straight on' }]);
		expect(before[1].text).toBe('Right');
	});

	it('a choice whose event holds actions asks before removing it; cancelling keeps both', () => {
		const action: Action = { id: 'ask', type: 'choicesAction', choices: [] };
		const target = renderForm(action);
		press(target, '+ Add choice');
		const [choice] = choicesOf(action);
		const event = events().find((entry) => entry.id === choice.storyEventId)!;
		event.actions.push({ id: 'd1', type: 'dialogueAction', name: 'Dialogue', dialogueSource: 'Hi' });

		press(target, 'Remove choice 1');
		const dialog = document.querySelector<HTMLDialogElement>('dialog[open]')!;
		expect(dialog.textContent).toContain('The actions of this choice will be deleted too.');
		expect(choicesOf(action)).toHaveLength(1);
		press(dialog, 'Cancel');
		expect(events().some((entry) => entry.id === choice.storyEventId)).toBe(true);

		press(target, 'Remove choice 1');
		press(document.querySelector('dialog[open]')!, 'Remove');
		expect(choicesOf(action)).toEqual([]);
		expect(events().map((entry) => entry.id)).toEqual(['door']);
	});

	it('adds nothing without an active map', () => {
		const action: Action = { id: 'ask', type: 'choicesAction', choices: [] };
		const target = renderForm(action);
		activeMap.clear();
		press(target, '+ Add choice');
		expect(choicesOf(action)).toEqual([]);
		expect(events()).toHaveLength(1);
	});
});
