// Test page for the real-host tests: the dialogue script editor over a small story, mounted into
// the editor's own page, so typing goes through WebKitGTK's editing.
import { mount } from 'svelte';
import { storyStore } from '$model';
import DialogueScriptEditor from '$event-editor/dialogue-script/DialogueScriptEditor.svelte';
import { dialogueFixtureStory } from '$event-editor/dialogue-script/fixture-story';

const state = { value: '' };
storyStore.set(dialogueFixtureStory());
const target = document.createElement('div');
target.id = 'qm-dialogue-editor-test';
target.style.cssText =
	'position:fixed;inset:0;z-index:1000;padding:24px;background:var(--color-base-100, white);';
document.body.appendChild(target);
mount(DialogueScriptEditor, {
	target,
	props: {
		value: '',
		onchange: (text: string) => {
			state.value = text;
		}
	}
});
(window as unknown as Record<string, unknown>).qmDialogueEditor = state;
