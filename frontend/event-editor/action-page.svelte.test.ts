import { flushSync, mount, unmount, type Component } from 'svelte';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
	activeMap,
	activeMapObj,
	editStory,
	mapActions,
	storyStore,
	type ActionEntry,
	type StoryMap
} from '$model';
import { countNotifications, resetModel, storyWithMaps } from '$model/testing/fake-game';
import { editorActionContext } from '$runtime/game-stores';
import { breadcrumbCrumbs } from './breadcrumb-crumbs';
import { editorPreviewPositions } from './preview-positions';
import PageInWorkspace from './testing/PageInWorkspace.svelte';

const state = vi.hoisted(() => ({ url: new URL('http://localhost/editor/s1/maps/A/d1') }));
const { goto } = vi.hoisted(() => ({ goto: vi.fn(async (_href: string) => {}) }));
vi.mock('$app/navigation', () => ({ goto, afterNavigate: () => {} }));
vi.mock('$app/state', () => ({
	page: {
		get url() {
			return state.url;
		}
	}
}));
vi.mock('$env/dynamic/public', () => ({ env: {} }));

const mounted: ReturnType<typeof mount>[] = [];
function renderPage(actionId: string, query = '') {
	state.url = new URL(`http://localhost/editor/s1/maps/A/${actionId}${query}`);
	const target = document.createElement('div');
	document.body.appendChild(target);
	mounted.push(mount(PageInWorkspace as Component<{ actionId: string }>, { target, props: { actionId } }));
	flushSync();
	return target;
}

const wait = (id: string): ActionEntry => ({ id, type: 'waitTimerAction', name: 'Wait', time: 1 });
const map = () => get(storyStore).maps[0];
const dialogueOf = (id: string) =>
	JSON.stringify(map()).includes(id) ? (findIn(map(), id) as { dialogueSource?: string }) : undefined;
function findIn(storyMap: StoryMap, id: string): ActionEntry | undefined {
	return mapActions.getAllActions(storyMap)?.find((action) => action.id === id);
}
const crumbTexts = (target: HTMLElement) =>
	[...target.querySelectorAll('nav[aria-label="Breadcrumb"] li:not([aria-hidden])')].map((item) =>
		item.textContent?.trim()
	);

beforeEach(() => {
	resetModel(
		storyWithMaps({
			id: 'A',
			initialActions: [
				{ id: 'add', type: 'addStoryEventAction', name: 'Add event', storyEventId: 'ev', instanceId: 'x1' },
				{
					isConditional: true,
					id: 'if1',
					variableId: '',
					comparison: '=',
					eqaulsTo: { type: 'constant', value: '' },
					actions: [{ id: 'd2', type: 'dialogueAction', name: 'Dialogue', dialogueSource: 'inner' }]
				}
			],
			storyEvents: [
				{
					id: 'ev',
					name: 'Door',
					actions: [
						{ id: 'd1', type: 'dialogueAction', name: 'Dialogue', dialogueSource: 'Hello' },
						wait('w1')
					]
				}
			]
		})
	);
	activeMap.setStartScene('A');
	goto.mockClear();
});

afterEach(() => {
	for (const app of mounted.splice(0)) unmount(app);
	document.body.innerHTML = '';
	vi.restoreAllMocks();
});

describe('the action page', () => {
	it('a conditional\'s id shows that the action does not exist, and "Go back" leaves it', () => {
		const target = renderPage('if1');
		expect(target.textContent).toContain('This action does not exist');
		expect(target.querySelector('[data-testid="action-parameter-form"]')).toBeNull();
		[...target.querySelectorAll('button')]
			.find((button) => button.textContent?.trim() === 'Go back')!
			.click();
		expect(goto).toHaveBeenCalledWith('/editor/s1/maps/A');
	});

	it('writes each edit back once, to the list that holds the action, without looping', () => {
		const target = renderPage('d2');
		const area = target.querySelector('textarea')!;
		expect(area.value).toBe('inner');
		const notifications = countNotifications(storyStore);
		area.value = 'inner line';
		area.dispatchEvent(new Event('input', { bubbles: true }));
		flushSync();
		area.value = 'inner line!';
		area.dispatchEvent(new Event('input', { bubbles: true }));
		flushSync();
		expect(notifications.count).toBe(2);
		notifications.unsubscribe();
		expect(dialogueOf('d2')?.dialogueSource).toBe('inner line!');
		// Still inside its conditional.
		expect(
			(map().initialActions[1] as { actions: ActionEntry[] }).actions.map((action) => action.id)
		).toEqual(['d2']);
	});

	it('takes up a change made elsewhere, and shows "not found" once the action is deleted', () => {
		const target = renderPage('d1');
		mapActions.updateAction(
			{ id: 'd1', type: 'dialogueAction', name: 'Dialogue', dialogueSource: 'From undo' },
			'ev'
		);
		flushSync();
		expect(target.querySelector('textarea')!.value).toBe('From undo');
		mapActions.removeAction('d1', 'ev');
		flushSync();
		expect(target.textContent).toContain('This action does not exist');
	});

	it('shows the trail from "bc" and previews the positions along it while it is shown', () => {
		editStory((story) => {
			const [first] = story.maps;
			first.initialActions.unshift({
				id: 'sp',
				type: 'spawnNPCAction',
				name: 'Spawn NPC',
				inGameCharacterId: 'n1',
				characterId: 'c',
				position: { x: 1, y: 2 },
				faceDirection: 'left'
			});
			first.storyEvents[0].actions.unshift({
				id: 'mv',
				type: 'moveNpcAction',
				name: 'Move NPC',
				inGameCharacterId: 'n1',
				position: { x: 5, y: 6 },
				faceDirection: 'none'
			});
		});
		const target = renderPage('d1', '?bc=start%2Cact%3Aadd');
		expect(crumbTexts(target)).toEqual(['On start', 'Door', 'Dialogue']);
		// Spawned on start, moved by the event before the dialogue.
		expect(get(editorPreviewPositions)).toEqual({
			npcs: { n1: { x: 5, y: 6, characterId: 'c', faceDirection: 'left' } }
		});
		expect(get(editorActionContext)).toMatchObject({
			action: { id: 'd1', dialogueSource: 'Hello' },
			breadcrumbPath: { source: { type: 'start' }, segments: [{ actionId: 'add' }] },
			conditionalId: ''
		});
		for (const app of mounted.splice(0)) unmount(app);
		expect(get(editorPreviewPositions)).toBeNull();
		expect(get(editorActionContext)).toBeNull();
	});

	it('without a trail shows "Back"; a malformed "bc" counts as no trail', () => {
		const target = renderPage('w1', '?bc=%E0%A4%A');
		expect(target.querySelector('nav[aria-label="Breadcrumb"]')).toBeNull();
		expect([...target.querySelectorAll('button')].map((button) => button.textContent?.trim())).toContain(
			'chevron_left Back'
		);
	});

	it("an action opened from an event list inside the page continues the page's trail", async () => {
		// The add-event action's page shows its event's list; opening a row there extends the trail.
		const target = renderPage('add', '?bc=start');
		const row = target.querySelector<HTMLElement>('[role="row"][data-action-id="d1"]')!;
		row.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
		await vi.waitFor(() => expect(goto).toHaveBeenCalled());
		expect(goto).toHaveBeenCalledWith('/editor/s1/maps/A/d1?bc=start%2Cact%3Aadd');
	});
});

describe('crumbs', () => {
	it('name events, actions and what is gone, and lead back along the trail', () => {
		const storyMap = get(activeMapObj)!;
		const crumbs = breadcrumbCrumbs(
			{
				source: { type: 'event', eventId: 'ev' },
				segments: [{ actionId: 'add' }, { actionId: 'w1' }, { actionId: 'gone' }]
			},
			{
				isConditional: true,
				id: 'if1',
				variableId: '',
				comparison: '=',
				eqaulsTo: { type: 'constant', value: '' },
				actions: []
			},
			storyMap,
			's1'
		);
		expect(crumbs).toEqual([
			{ label: 'Door', href: '/editor/s1/maps/A' },
			{ label: 'Door', href: '/editor/s1/maps/A/add?bc=event%3Aev' },
			{ label: 'Wait', href: '/editor/s1/maps/A/w1?bc=event%3Aev%2Cact%3Aadd' },
			{ label: 'Unknown', href: '/editor/s1/maps/A/gone?bc=event%3Aev%2Cact%3Aadd%2Cact%3Aw1' },
			{ label: 'Conditional', href: null }
		]);
		const orphan = breadcrumbCrumbs(
			{ source: { type: 'event', eventId: 'nope' }, segments: [] },
			{ id: 'a', type: 'addStoryEventAction', name: 'Add event', storyEventId: 'nope' },
			storyMap,
			's1'
		);
		expect(orphan.map((crumb) => crumb.label)).toEqual(['Unknown event', 'Unknown event']);
		const unnamed = breadcrumbCrumbs(
			{ source: { type: 'start' }, segments: [] },
			{ id: 'a', type: 'addStoryEventAction', name: 'Add event', storyEventId: '' },
			storyMap,
			's1'
		);
		expect(unnamed.map((crumb) => crumb.label)).toEqual(['On start', 'Add event']);
	});
});
