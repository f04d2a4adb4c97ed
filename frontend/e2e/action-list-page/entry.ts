/**
 * The action list test page: the start list and the events of the active map of a two-map story,
 * with the document keys mounted as the root layout mounts them, the toasts and the map editor's
 * undo controls. `window.__actionListPage` reads the story and switches maps and tabs.
 */
import '../../app.css';
import { mount } from 'svelte';
import { get } from 'svelte/store';
import { activeMap, deepCopy, defaultStory, storyStore, type ActionEntry, type Story } from '$model';
import { mapEditorState, type MapEditorTab } from '$map-editor/map-editor-state.svelte';
import { actionSelection } from '$event-editor/action-selection.svelte';
import { installEventEditor } from '$event-editor/install';
import Page from './Page.svelte';

const wait = (id: string): ActionEntry => ({ id, type: 'waitTimerAction', name: `Wait ${id}`, time: 100 });
const base = deepCopy(defaultStory).maps[0];

const story: Story = {
	...deepCopy(defaultStory),
	variables: [{ id: 'score', name: 'Score', type: 'number', defaultValue: 0 }],
	maps: [
		{
			...base,
			id: 'A',
			name: 'Meadow',
			initialActions: ['a1', 'a2', 'a3', 'a4'].map(wait),
			storyEvents: [
				{ id: 'ev', name: 'Event', actions: ['e1', 'e2'].map(wait) },
				{ id: 'grp', name: 'Group', actions: ['g1', 'g2', 'g3', 'g4', 'g5', 'g6'].map(wait) },
				{
					id: 'cev',
					name: 'Conditional',
					actions: [
						wait('c1'),
						{
							isConditional: true,
							id: 'if1',
							variableId: 'score',
							comparison: '=',
							eqaulsTo: { type: 'constant', value: 0 },
							actions: ['k1', 'k2', 'k3'].map(wait)
						},
						wait('c2')
					]
				}
			]
		},
		{
			...base,
			id: 'B',
			name: 'Cave',
			initialActions: ['b1', 'b2'].map(wait),
			storyEvents: []
		}
	]
} as Story;

const probe = {
	ids(mapId: string, eventId = ''): string[] {
		const map = get(storyStore).maps.find((entry) => entry.id === mapId)!;
		const list = eventId
			? map.storyEvents.find((event) => event.id === eventId)!.actions
			: map.initialActions;
		return list.map((action) => action.id);
	},
	names(mapId: string, eventId = ''): string[] {
		const map = get(storyStore).maps.find((entry) => entry.id === mapId)!;
		const list = eventId
			? map.storyEvents.find((event) => event.id === eventId)!.actions
			: map.initialActions;
		return list.map((action) => String(action.name));
	},
	/** The ids of a conditional's list inside a story event of map A. */
	nested(eventId: string, conditionalId: string): string[] {
		const map = get(storyStore).maps.find((entry) => entry.id === 'A')!;
		const list = map.storyEvents.find((event) => event.id === eventId)!.actions;
		const conditional = list.find((action) => action.id === conditionalId) as { actions: ActionEntry[] };
		return conditional.actions.map((action) => action.id);
	},
	/** Whether the story can be cloned as storage clones it (reactive proxies cannot). */
	storyCloneable(): boolean {
		try {
			structuredClone(get(storyStore));
			return true;
		} catch {
			return false;
		}
	},
	/** The constant a conditional of the event "cev" compares with. */
	operand(conditionalId: string): unknown {
		const map = get(storyStore).maps.find((entry) => entry.id === 'A')!;
		const list = map.storyEvents.find((event) => event.id === 'cev')!.actions;
		const conditional = list.find((action) => action.id === conditionalId) as {
			eqaulsTo: { value?: unknown };
		};
		return conditional.eqaulsTo.value;
	},
	selected: () => [...actionSelection.selectedIds],
	switchMap: (mapId: string) => activeMap.setStartScene(mapId),
	setTab: (tab: MapEditorTab) => (mapEditorState.mapEditorTab = tab)
};

export type ActionListPageProbe = typeof probe;

declare global {
	interface Window {
		__actionListPage?: ActionListPageProbe;
	}
}

storyStore.set(deepCopy(story));
activeMap.setStartScene('A');
installEventEditor();
mount(Page, { target: document.getElementById('app')! });
window.__actionListPage = probe;
