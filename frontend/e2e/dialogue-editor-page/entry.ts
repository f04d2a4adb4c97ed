/**
 * The dialogue editor test page: a Dialogue action's field (the editor comes through the form's
 * input registry, registered as the Events tab registers it) beside the map's start list, with the
 * document keys, the toasts and the undo controls. `window.__dialogueEditorPage` reads the story.
 */
import '../../app.css';
import { mount } from 'svelte';
import { get } from 'svelte/store';
import { activeMap, deepCopy, defaultStory, storyStore, type ActionEntry, type Story } from '$model';
import { mapEditorState } from '$map-editor/map-editor-state.svelte';
import { installEventEditor } from '$event-editor/install';
import { dialogueFixtureStory } from '$event-editor/dialogue-script/fixture-story';
import { registerDialogueScriptEditor } from '$event-editor/dialogue-script/register';
import Page from './Page.svelte';

const wait = (id: string): ActionEntry => ({ id, type: 'waitTimerAction', name: `Wait ${id}`, time: 100 });
const base = deepCopy(defaultStory).maps[0];
const story: Story = dialogueFixtureStory();
story.maps = [
	{
		...base,
		id: 'A',
		name: 'Meadow',
		initialActions: [
			{ id: 'd1', type: 'dialogueAction', name: 'Talk', dialogueSource: '' } as ActionEntry,
			wait('a2'),
			wait('a3')
		],
		storyEvents: []
	}
];

function startList(): ActionEntry[] {
	return get(storyStore).maps[0].initialActions;
}

const probe = {
	ids: () => startList().map((action) => action.id),
	source: () => String(startList().find((action) => action.id === 'd1')?.dialogueSource ?? '')
};

export type DialogueEditorPageProbe = typeof probe;

declare global {
	interface Window {
		__dialogueEditorPage?: DialogueEditorPageProbe;
	}
}

storyStore.set(deepCopy(story));
activeMap.setStartScene('A');
mapEditorState.mapEditorTab = 'events';
installEventEditor();
registerDialogueScriptEditor();
mount(Page, { target: document.getElementById('app')! });
window.__dialogueEditorPage = probe;
