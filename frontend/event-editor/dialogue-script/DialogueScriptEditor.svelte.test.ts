import { flushSync, mount, unmount } from 'svelte';
import { afterEach, describe, expect, it } from 'vitest';
import { storyStore } from '$model';
import DialogueScriptEditor from './DialogueScriptEditor.svelte';
import { dialogueFixtureStory, hostileName } from './fixture-story';
import { caretOffset, placeCaret } from './script-markup';

let component: ReturnType<typeof mount> | null = null;

const props = $state({ value: '', onchange: (_text: string) => {} });
let reported: string[] = [];

function setup(value = '', story = dialogueFixtureStory()) {
	storyStore.set(story);
	reported = [];
	props.value = value;
	props.onchange = (text: string) => {
		reported.push(text);
		props.value = text;
	};
	const target = document.createElement('div');
	document.body.appendChild(target);
	component = mount(DialogueScriptEditor, { target, props });
	flushSync();
	const editor = document.querySelector<HTMLDivElement>('[data-testid="dialogue-script-editor"]')!;
	editor.focus();
	placeCaret(editor, value.length);
	return editor;
}

const nextFrame = () => new Promise((done) => requestAnimationFrame(() => done(null)));

/** Types as the browser does: before-input, the character put in at the caret, input. */
function type(editor: HTMLElement, text: string) {
	for (const data of text) {
		const inputType = 'insertText';
		editor.dispatchEvent(new InputEvent('beforeinput', { inputType, data, bubbles: true, cancelable: true }));
		const offset = caretOffset(editor)!;
		const range = document.getSelection()!.getRangeAt(0);
		range.insertNode(document.createTextNode(data));
		placeCaret(editor, offset + 1);
		editor.dispatchEvent(new InputEvent('input', { inputType, data, bubbles: true }));
		flushSync();
	}
}

function press(editor: HTMLElement, key: string, init: KeyboardEventInit = {}) {
	const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });
	editor.dispatchEvent(event);
	flushSync();
	return event;
}

const list = () => document.querySelector('[data-testid="command-autocomplete"]');
const optionLabels = () =>
	[...document.querySelectorAll('[role="option"]')].map((option) => option.textContent?.trim());

afterEach(() => {
	if (component) unmount(component);
	component = null;
	document.body.innerHTML = '';
});

describe('typing', () => {
	it('reports each change and colours a speaker name once the frame has passed', async () => {
		const editor = setup();
		type(editor, 'Bob: hi');
		expect(reported.at(-1)).toBe('Bob: hi');
		await nextFrame();
		flushSync();
		expect(editor.querySelector('.text-accent.font-bold')?.textContent).toBe('Bob:');
		expect(caretOffset(editor)).toBe(7);
	});

	it('Enter puts a line break at the caret and keeps a selection; Ctrl+Z takes steps back', () => {
		const editor = setup('ab');
		placeCaret(editor, 1);
		const enter = press(editor, 'Enter');
		expect(enter.defaultPrevented).toBe(true);
		expect(props.value).toBe('a\nb');
		expect(caretOffset(editor)).toBe(2);
		type(editor, 'x y');
		expect(props.value).toBe('a\nx yb');
		press(editor, 'z', { ctrlKey: true });
		expect(props.value).toBe('a\nx b');
		press(editor, 'z', { ctrlKey: true });
		expect(props.value).toBe('a\nb');
		press(editor, 'z', { ctrlKey: true });
		expect(props.value).toBe('ab');
		expect(editor.textContent).toBe('ab');
		// At the starting text there is nothing more to undo.
		press(editor, 'z', { ctrlKey: true });
		expect(props.value).toBe('ab');
		press(editor, 'y', { ctrlKey: true });
		expect(props.value).toBe('a\nb');
		press(editor, 'Z', { ctrlKey: true, shiftKey: true });
		expect(props.value).toBe('a\nx b');
	});

	it('a browser undo through before-input runs the editor history', () => {
		const editor = setup('');
		type(editor, 'hi ');
		type(editor, 'yo');
		const undo = new InputEvent('beforeinput', { inputType: 'historyUndo', bubbles: true, cancelable: true });
		editor.dispatchEvent(undo);
		flushSync();
		expect(undo.defaultPrevented).toBe(true);
		expect(props.value).toBe('hi ');
	});

	it('a value from outside replaces the text and starts the history again', () => {
		const editor = setup('first');
		placeCaret(editor, 5);
		type(editor, '!');
		props.value = 'another action';
		flushSync();
		expect(editor.textContent).toBe('another action');
		press(editor, 'z', { ctrlKey: true });
		expect(props.value).toBe('another action');
		expect(reported).toEqual(['first!']);
	});

	it('pasting puts the plain text in place of the selection', () => {
		const editor = setup('Hello world');
		const selection = document.getSelection()!;
		const range = document.createRange();
		range.setStart(editor.firstChild!, 6);
		range.setEnd(editor.firstChild!, 11);
		selection.removeAllRanges();
		selection.addRange(range);
		const data = new DataTransfer();
		data.setData('text/plain', 'there\r\nBob: hi');
		data.setData('text/html', '<b>there</b>');
		const paste = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
		editor.dispatchEvent(paste);
		flushSync();
		expect(paste.defaultPrevented).toBe(true);
		expect(props.value).toBe('Hello there\nBob: hi');
		expect(editor.querySelector('b')).toBeNull();
		expect(caretOffset(editor)).toBe(19);
	});
});

describe('input methods', () => {
	it('leave the element alone while composing and re-highlight once the composition ends', async () => {
		const editor = setup('');
		editor.dispatchEvent(new CompositionEvent('compositionstart', { bubbles: true }));
		const node = document.createTextNode('Bob: か');
		editor.appendChild(node);
		placeCaret(editor, 6);
		editor.dispatchEvent(
			new InputEvent('input', {
				inputType: 'insertCompositionText',
				data: 'か',
				isComposing: true,
				bubbles: true
			})
		);
		flushSync();
		expect(props.value).toBe('Bob: か');
		await nextFrame();
		flushSync();
		// The composed text node is still the one the input method writes into.
		expect(editor.firstChild).toBe(node);
		const enter = press(editor, 'Enter', { isComposing: true });
		expect(enter.defaultPrevented).toBe(false);
		editor.dispatchEvent(new CompositionEvent('compositionend', { data: 'か', bubbles: true }));
		await nextFrame();
		flushSync();
		expect(editor.firstChild).not.toBe(node);
		expect(editor.querySelector('.text-accent')?.textContent).toBe('Bob:');
		expect(caretOffset(editor)).toBe(6);
	});
});

describe('completion', () => {
	it('"@p" and Enter writes "portrait " and opens the owner list; a hostile name stays text', async () => {
		const editor = setup();
		type(editor, '@p');
		expect(optionLabels()).toEqual(['portrait', 'no_page_break']);
		press(editor, 'Enter');
		expect(props.value).toBe('@portrait ');
		await nextFrame();
		flushSync();
		expect(optionLabels()).toEqual(['none', 'player', 'bob', hostileName]);
		expect(document.querySelector('img[src="x"]')).toBeNull();
		expect((window as unknown as { __pwned?: number }).__pwned).toBeUndefined();
		// ArrowDown twice and Tab: "bob", then its portraits.
		press(editor, 'ArrowDown');
		press(editor, 'ArrowDown');
		press(editor, 'Tab');
		expect(props.value).toBe('@portrait bob ');
		await nextFrame();
		flushSync();
		expect(optionLabels()).toEqual(['talking']);
		press(editor, 'Enter');
		expect(props.value).toBe('@portrait bob talking');
		expect(list()).toBeNull();
		// One undo takes back the whole completion step.
		press(editor, 'z', { ctrlKey: true });
		expect(props.value).toBe('@portrait bob ');
	});

	it('"none" closes the list; a pointer-down chooses an option', () => {
		const editor = setup();
		type(editor, '@portrait ');
		expect(optionLabels()[0]).toBe('none');
		press(editor, 'Enter');
		expect(props.value).toBe('@portrait none');
		expect(list()).toBeNull();
		press(editor, 'Enter');
		type(editor, '@wait 1');
		expect(optionLabels()).toEqual(['1000']);
		expect(list()?.textContent).toContain('Specify duration in ms');
		const option = document.querySelector<HTMLElement>('[role="option"][data-value="1000"]')!;
		const down = new PointerEvent('pointerdown', { bubbles: true, cancelable: true });
		option.dispatchEvent(down);
		flushSync();
		expect(down.defaultPrevented).toBe(true);
		expect(props.value).toBe('@portrait none\n@wait 1000');
		expect(list()).toBeNull();
	});

	it('an indented command is coloured but opens no list', async () => {
		const editor = setup();
		type(editor, '  @wait');
		expect(list()).toBeNull();
		await nextFrame();
		flushSync();
		expect(editor.querySelector('.text-primary')?.textContent).toBe('  @wait');
	});

	it('shows "No dialogue sound profiles" for an owner when there are none; Escape closes it', () => {
		const editor = setup('', dialogueFixtureStory({ sounds: false }));
		type(editor, '@dialogue_sound bob');
		expect(list()?.textContent).toContain('No dialogue sound profiles');
		expect(optionLabels()).toEqual([]);
		const escape = press(editor, 'Escape');
		expect(escape.defaultPrevented).toBe(true);
		expect(list()).toBeNull();
	});

	it('closes when nothing matches and there is nothing to say', () => {
		const editor = setup();
		type(editor, '@wa');
		expect(optionLabels()).toEqual(['wait']);
		expect(document.querySelector('[role="option"] b')?.textContent).toBe('wa');
		type(editor, 'x');
		expect(list()).toBeNull();
	});
});
