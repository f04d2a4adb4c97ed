/**
 * The asset picker test page: pickers of several kinds in a form beside a map's start list, with
 * the document's list keys, the undo controls, a text field and a create dialog of the tests'
 * registered for images and animations. "?images=N" fills the story with N pictures (the benchmark).
 * `window.__assetPickerPage` reads what the pickers chose and the story.
 */
import '../../app.css';
import { flushSync, mount } from 'svelte';
import { get } from 'svelte/store';
import { activeMap, deepCopy, defaultStory, storyStore, type ActionEntry } from '$model';
import { registerCreateDialog } from '$assets/create-dialog-seam';
import { registerAssetPickers } from '$assets/picker/register';
import { installAssetPreviews } from '$assets/previews/install';
import { actionSelection } from '$event-editor/action-selection.svelte';
import { installEventEditor } from '$event-editor/install';
import { mapEditorState } from '$map-editor/map-editor-state.svelte';
import { dialogCalls, pickerStory } from './fixtures';
import Page from './Page.svelte';
import { pageValues } from './page-values.svelte';
import TestCreateDialog from './TestCreateDialog.svelte';

const params = new URLSearchParams(location.search);
const imageCount = params.has('images') ? Number(params.get('images')) : null;

const wait = (id: string): ActionEntry => ({ id, type: 'waitTimerAction', name: `Wait ${id}`, time: 100 });
const story = pickerStory(deepCopy(defaultStory), imageCount);
story.maps = [
	{
		...story.maps[0],
		id: 'A',
		name: 'Meadow',
		initialActions: [wait('a1'), wait('a2'), wait('a3')],
		storyEvents: []
	}
];

const probe = {
	values: () => ({ ...pageValues }),
	story: () => get(storyStore),
	selectedActions: () => [...actionSelection.selectedIds],
	startList: () => get(storyStore).maps[0].initialActions.map((action) => action.id),
	dialogCalls: () => [...dialogCalls],
	/** Takes the tests' create dialog out, so the footer has nothing to open. */
	unregisterDialogs: () => removals.forEach((remove) => remove()),
	bench: {
		/**
		 * Opens the "Picture" picker and types `query` one letter at a time; answers the milliseconds
		 * of the opening and of the typing up to the laid-out list (paint not included), the rows in
		 * the DOM and the rows that match.
		 */
		async search(query: string) {
			const frame = () => new Promise((done) => requestAnimationFrame(() => done(undefined)));
			const picture = [...document.querySelectorAll<HTMLElement>('[role="combobox"]')].find(
				(element) =>
					document.getElementById(element.getAttribute('aria-labelledby') ?? '')?.textContent === 'Picture'
			);
			if (!picture) throw new Error('no picture picker');
			const started = performance.now();
			picture.click();
			flushSync();
			const list = document.getElementById(picture.getAttribute('aria-controls') ?? '')!;
			void list.getBoundingClientRect();
			const openMs = performance.now() - started;
			await frame();
			await frame();
			const field = document.querySelector<HTMLInputElement>('input[aria-label="Search image assets..."]')!;
			let searchMs = 0;
			for (let i = 1; i <= query.length; i++) {
				const typed = performance.now();
				field.value = query.slice(0, i);
				field.dispatchEvent(new Event('input', { bubbles: true }));
				flushSync();
				void list.getBoundingClientRect();
				searchMs += performance.now() - typed;
				await frame();
			}
			const domRows = list.querySelectorAll('[role="option"]').length;
			const matching = (get(storyStore).images ?? []).filter((image) =>
				image.name.toLowerCase().includes(query.toLowerCase())
			).length;
			window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
			flushSync();
			await frame();
			return { openMs, searchMs, domRows, matching };
		}
	}
};

export type AssetPickerPageProbe = typeof probe;

declare global {
	interface Window {
		__assetPickerPage?: AssetPickerPageProbe;
	}
}

storyStore.set(story);
activeMap.setStartScene('A');
mapEditorState.mapEditorTab = 'events';
installEventEditor();
installAssetPreviews();
registerAssetPickers();
const removals = params.has('no-dialogs')
	? []
	: [registerCreateDialog('image', TestCreateDialog), registerCreateDialog('animation', TestCreateDialog)];
mount(Page, { target: document.getElementById('app')! });
window.__assetPickerPage = probe;
