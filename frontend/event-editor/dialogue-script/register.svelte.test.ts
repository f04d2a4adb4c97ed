import { flushSync, mount, unmount } from 'svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { storyStore, type ActionEntry } from '$model';
import { dialogueFixtureStory } from './fixture-story';
import { registerDialogueScriptEditor } from './register';
import { placeCaret } from './script-markup';
import ActionParameterForm from '../parameter-form/ActionParameterForm.svelte';

vi.mock('$app/navigation', () => ({ goto: vi.fn(async () => {}), afterNavigate: () => {} }));
vi.mock('$app/state', () => ({ page: { url: new URL('http://localhost/editor/s1/maps/A/d1') } }));

let component: ReturnType<typeof mount> | null = null;
let unregister: (() => void) | null = null;

afterEach(() => {
	if (component) unmount(component);
	component = null;
	unregister?.();
	document.body.innerHTML = '';
});

describe('the dialogue parameter of the action form', () => {
	it('is edited in the script editor, labelled by its field, and every change is written to the action', () => {
		storyStore.set(dialogueFixtureStory());
		unregister = registerDialogueScriptEditor();
		const action = {
			id: 'd1',
			type: 'dialogueAction',
			name: 'Talk',
			dialogueSource: 'Bob: hi'
		} as ActionEntry;
		const saved: string[] = [];
		const target = document.createElement('div');
		document.body.appendChild(target);
		component = mount(ActionParameterForm, {
			target,
			props: { action, onchange: () => saved.push(String(action.dialogueSource)) }
		});
		flushSync();
		const editor = document.querySelector<HTMLElement>('[data-testid="dialogue-script-editor"]')!;
		expect(editor).not.toBeNull();
		expect(document.querySelector('textarea')).toBeNull();
		expect(editor.textContent).toBe('Bob: hi');
		const label = document.getElementById(editor.getAttribute('aria-labelledby')!);
		expect(label?.textContent).toContain('Dialogue');

		editor.focus();
		placeCaret(editor, 7);
		editor.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
		flushSync();
		expect(action.dialogueSource).toBe('Bob: hi\n');
		expect(saved).toEqual(['Bob: hi\n']);
		editor.dispatchEvent(
			new KeyboardEvent('keydown', { key: 'z', ctrlKey: true, bubbles: true, cancelable: true })
		);
		flushSync();
		expect(action.dialogueSource).toBe('Bob: hi');
		expect(editor.textContent).toBe('Bob: hi');
	});
});
