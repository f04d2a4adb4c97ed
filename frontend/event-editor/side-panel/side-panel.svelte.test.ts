import { flushSync, mount, tick, unmount, type Component } from 'svelte';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activeMap, storyStore, type ActionEntry, type StoryEvent } from '$model';
import { resetModel, storyWithMaps } from '$model/testing/fake-game';
import { editorActionContext } from '$runtime/game-stores';
import { toastStore } from '$shell/toasts/toast-store.svelte';
import { editorPreviewPositions } from '../preview-positions';
import ActionsSidePanel from './ActionsSidePanel.svelte';
import { searchStoryEvents } from './events-search';
import { collapsedStoryEventIds, editActionsTab, storyEventsSearchQuery } from './side-panel-stores';

vi.mock('$app/navigation', () => ({ goto: vi.fn(async () => {}) }));
vi.mock('$env/dynamic/public', () => ({ env: {} }));

const say = (id: string, line: string): ActionEntry => ({
	id,
	type: 'dialogueAction',
	name: 'Dialogue',
	dialogueSource: line
});
const move = (id: string, x: number, y: number): ActionEntry => ({
	id,
	type: 'movePlayerAction',
	name: 'Move player',
	position: { x, y },
	instant: true
});
const event = (id: string, name: string, actions: ActionEntry[] = [], hidden = false): StoryEvent => ({
	id,
	name,
	actions,
	...(hidden ? { hidden } : {})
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
const map = () => get(storyStore).maps[0];
const renderPanel = () => render(ActionsSidePanel, { map: structuredClone(map()) });
const tab = (label: string) =>
	[...document.querySelectorAll<HTMLButtonElement>('[role="tab"]')].find(
		(button) => button.textContent?.trim() === label
	)!;
function click(element: HTMLElement) {
	element.click();
	flushSync();
}
const cardNames = () =>
	[...document.querySelectorAll('[data-testid="story-event-card"] header > div > button')].map((button) =>
		button.textContent?.trim()
	);
function search(text: string) {
	storyEventsSearchQuery.set(text);
	flushSync();
}

beforeEach(() => {
	resetModel(
		storyWithMaps({
			id: 'A',
			initialActions: [move('m1', 32, 32), move('m2', 96, 64)],
			storyEvents: [
				event('gate', 'Gate', [say('g1', 'Welcome home')]),
				event('old', 'Old door', [say('o1', 'Creak')]),
				event('talk', 'Villager', [
					{
						isConditional: true,
						id: 'if',
						variableId: 'v',
						comparison: '=',
						eqaulsTo: { type: 'constant', value: 1 },
						actions: [say('t1', 'The door is locked')]
					}
				] as ActionEntry[]),
				event('choice', 'Hidden door choice', [say('h1', 'door')], true)
			]
		})
	);
	activeMap.setStartScene('A');
	editActionsTab.set('on-start');
	storyEventsSearchQuery.set('');
	collapsedStoryEventIds.set([]);
	editorPreviewPositions.set(null);
	editorActionContext.set(null);
	toastStore.toasts.splice(0);
});

afterEach(() => {
	mounted.splice(0).forEach((component) => unmount(component));
	document.body.innerHTML = '';
});

describe('events search', () => {
	it.each([
		{ query: '', ids: ['gate', 'old', 'talk'] },
		// A line inside a conditional is searched; the name match comes first.
		{ query: '  DOOR ', ids: ['old', 'talk'] },
		{ query: 'welcome', ids: ['gate'] },
		{ query: 'nothing', ids: [] }
	])('"$query" lists $ids', ({ query, ids }) => {
		const visible = map().storyEvents.filter((entry) => !entry.hidden);
		expect(searchStoryEvents(visible, query).map((entry) => entry.id)).toEqual(ids);
	});
});

describe('ActionsSidePanel', () => {
	it('shows the map start under "On start" and previews where the start list leaves the player', async () => {
		renderPanel();
		expect(tab('On start').getAttribute('aria-selected')).toBe('true');
		const start = document.querySelector('[aria-label="Map start"]')!;
		expect(
			[...start.querySelectorAll('[role="row"]')].map((row) => row.getAttribute('data-action-id'))
		).toEqual(['m1', 'm2']);
		await tick();
		expect(get(editorPreviewPositions)?.player).toMatchObject({ x: 96, y: 64 });
		expect(get(editorActionContext)).toBeNull();

		// A reorder moves the preview at once.
		storyStore.update((story) => {
			story.maps[0].initialActions.reverse();
			return story;
		});
		flushSync();
		await tick();
		expect(get(editorPreviewPositions)?.player).toMatchObject({ x: 32, y: 32 });

		// Another tab, and leaving the panel, clear the preview.
		click(tab('Variables'));
		await tick();
		expect(get(editorPreviewPositions)).toBeNull();
		click(tab('On start'));
		await tick();
		expect(get(editorPreviewPositions)).not.toBeNull();
		mounted.splice(0).forEach((component) => unmount(component));
		await tick();
		expect(get(editorPreviewPositions)).toBeNull();
	});

	it('lists visible events; the search puts name matches first and says when nothing is found', () => {
		editActionsTab.set('events-library');
		renderPanel();
		expect(cardNames()).toEqual(['Gate', 'Old door', 'Villager']);
		search('door');
		expect(cardNames()).toEqual(['Old door', 'Villager']);
		search('zzz');
		expect(cardNames()).toEqual([]);
		expect(document.body.textContent).toContain('No events found.');
	});

	it('creates "Event <n>", and without events shows no search and the empty text', () => {
		resetModel(storyWithMaps({ id: 'A', storyEvents: [event('choice', 'Hidden', [], true)] }));
		activeMap.setStartScene('A');
		editActionsTab.set('events-library');
		renderPanel();
		expect(document.querySelector('input[type="search"]')).toBeNull();
		expect(document.body.textContent).toContain('Create an event to get started!');
		const create = [...document.querySelectorAll('button')].find(
			(button) => button.textContent?.trim() === '+ Create event'
		)!;
		click(create);
		expect(map().storyEvents.map((entry) => entry.name)).toEqual(['Hidden', 'Event 1']);
		expect(cardNames()).toEqual(['Event 1']);
		expect(document.querySelector('input[type="search"]')).not.toBeNull();
	});

	it('keeps a folded card folded across tab switches', () => {
		editActionsTab.set('events-library');
		renderPanel();
		const toggle = () =>
			document.querySelector<HTMLButtonElement>('[data-story-event-id="old"] button[aria-expanded]')!;
		click(toggle());
		click(tab('On start'));
		expect(document.querySelector('[data-story-event-id="old"]')).toBeNull();
		click(tab('Events library'));
		expect(toggle().getAttribute('aria-expanded')).toBe('false');
		expect(document.querySelector('[data-story-event-id="old"] [role="row"]')).toBeNull();
		expect(document.querySelector('[data-story-event-id="gate"] [role="row"]')).not.toBeNull();
	});
});
