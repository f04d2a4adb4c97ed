// Test page of the browser tests: the export button with the real export over the editor's
// packed player ("/game-container.zip", answered by the test), the project's files read from the
// test's server, and the save dialog and the file write answered by the test.
import '../../app.css';
import { mount } from 'svelte';
import type { Story } from '$model';
import { storyStore } from '$model/stores/story-store';
import WebExportPage from './WebExportPage.svelte';

const target = window as unknown as Record<string, unknown>;
target.qmExport = {
	setStory(story: Story) {
		storyStore.set(story);
	},
	mount(folder: string) {
		mount(WebExportPage, { target: document.getElementById('app')!, props: { folder } });
	}
};
target.qmReady = true;
