import { afterEach, describe, expect, it } from 'vitest';
import { createGameKeyboardTarget, gameKeysAttribute, keyBelongsToPage } from './keyboard-owner';

afterEach(() => {
	document.body.innerHTML = '';
});

/** Builds the page: a game element with a button, and the page's own controls beside it. */
function page() {
	document.body.innerHTML = `
		<div id="game" ${gameKeysAttribute}><canvas></canvas><button class="in-game">Menu</button></div>
		<input id="text" placeholder="Save name" />
		<input id="range" type="range" />
		<input id="submit" type="submit" />
		<input id="checkbox" type="checkbox" />
		<textarea id="area"></textarea>
		<select id="select"><option>a</option></select>
		<div id="editable" contenteditable="true"></div>
		<button id="button">Restart game</button>
		<a id="link" href="#x">Help</a>
		<dialog id="confirm"><button id="confirm-button">Load</button></dialog>`;
	const element = (selector: string) => document.querySelector(selector)!;
	return element;
}

describe('who a key belongs to', () => {
	it.each([
		['a text field', '#text', 'w', true],
		['a text field, Control (held to zoom the map)', '#text', 'Control', false],
		['a range, whose arrows move it', '#range', 'ArrowLeft', true],
		['a text area', '#area', 'Enter', true],
		['a select', '#select', 'ArrowDown', true],
		['editable content', '#editable', 'z', true],
		['a checkbox, space', '#checkbox', ' ', true],
		['a checkbox, a movement key', '#checkbox', 'd', false],
		['a submit input, Enter', '#submit', 'Enter', true],
		['a button outside the game, Enter', '#button', 'Enter', true],
		['a button outside the game, space', '#button', ' ', true],
		['a link outside the game, Enter', '#link', 'Enter', true],
		['a button outside the game, a movement key', '#button', 'ArrowUp', false],
		['a button outside the game, z', '#button', 'z', false],
		['a button inside the game, Enter', '.in-game', 'Enter', false],
		['the game canvas', 'canvas', 'Enter', false],
		['the page body', 'body', 's', false]
	])('a key typed into %s (%s) belongs to the page: %s', (_, selector, key, belongs) => {
		const element = page();
		expect(keyBelongsToPage({ key, target: element(selector) })).toBe(belongs);
	});

	it('keys typed inside an open dialog, or while a modal one is open, belong to the page', () => {
		const element = page();
		const dialog = element('#confirm') as HTMLDialogElement;
		dialog.setAttribute('open', '');
		expect(keyBelongsToPage({ key: 'Enter', target: element('#confirm-button') })).toBe(true);
		// The window itself as the target: only an open modal dialog takes it.
		expect(keyBelongsToPage({ key: 'Enter', target: window })).toBe(false);
	});
});

describe('the game keyboard target', () => {
	function relayed() {
		const source = new EventTarget() as unknown as Window;
		const target = createGameKeyboardTarget(source);
		const heard: string[] = [];
		const down = (event: KeyboardEvent) => heard.push(`down:${event.key}`);
		const up = (event: KeyboardEvent) => heard.push(`up:${event.key}`);
		target.addEventListener('keydown', down);
		target.addEventListener('keyup', up);
		const send = (type: 'keydown' | 'keyup', key: string, into: Element) => {
			const event = new KeyboardEvent(type, { key, code: `Key${key.toUpperCase()}`, cancelable: true });
			Object.defineProperty(event, 'target', { value: into });
			source.dispatchEvent(event);
			return event;
		};
		return { source, target, heard, send, down, up };
	}

	it('hears keys typed in the game, never those typed into a field, and prevents nothing itself', () => {
		const element = page();
		const { heard, send } = relayed();
		const typed = send('keydown', 's', element('#text'));
		send('keyup', 's', element('#text'));
		send('keydown', 'd', element('canvas'));
		send('keyup', 'd', element('canvas'));
		expect(heard).toEqual(['down:d', 'up:d']);
		expect(typed.defaultPrevented).toBe(false);
	});

	it('a key pressed in the game and released in a field is released in the game; the reverse is never heard', () => {
		const element = page();
		const { heard, send } = relayed();
		send('keydown', 'd', element('canvas'));
		send('keyup', 'd', element('#text'));
		send('keydown', 'z', element('#text'));
		send('keyup', 'z', element('canvas'));
		expect(heard).toEqual(['down:d', 'up:d']);
	});

	it('forgets held keys when the window loses focus, and removes the listeners it was given', () => {
		const element = page();
		const { source, target, heard, send, down, up } = relayed();
		send('keydown', 'd', element('canvas'));
		source.dispatchEvent(new Event('blur'));
		send('keyup', 'd', element('#text'));
		target.removeEventListener('keydown', down);
		target.removeEventListener('keyup', up);
		send('keydown', 'a', element('canvas'));
		expect(heard).toEqual(['down:d']);
	});
});
