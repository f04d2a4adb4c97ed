import { describe, expect, it } from 'vitest';
import { isTextEntry } from './text-entry';

describe('isTextEntry', () => {
	it.each([
		['<input id="x">', false, true],
		['<textarea id="x"></textarea>', false, true],
		['<select id="x"><option>a</option></select>', false, false],
		['<select id="x"><option>a</option></select>', true, true],
		['<div role="textbox" contenteditable="true"><span><b id="x">Bob:</b></span></div>', false, true],
		['<div contenteditable="false"><b id="x"></b></div>', true, false],
		['<button id="x">Go</button>', true, false]
	])('%s (selects %s) -> %s', (html, selects, expected) => {
		document.body.innerHTML = html;
		expect(isTextEntry(document.getElementById('x'), { selects })).toBe(expected);
	});

	it('is false for no target and for targets that are not elements', () => {
		expect(isTextEntry(null)).toBe(false);
		expect(isTextEntry(window)).toBe(false);
		expect(isTextEntry(document.createTextNode('text'))).toBe(false);
	});
});
