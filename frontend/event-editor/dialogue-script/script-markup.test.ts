import { afterEach, describe, expect, it } from 'vitest';
import { caretOffset, placeCaret, pointAtOffset, renderScript, scriptText } from './script-markup';

function editor(text: string): HTMLDivElement {
	const element = document.createElement('div');
	element.contentEditable = 'true';
	document.body.appendChild(element);
	renderScript(element, text);
	return element;
}

afterEach(() => {
	document.body.innerHTML = '';
});

describe('script to element and back', () => {
	it.each([
		['plain lines', 'Hello\nthere'],
		['blank lines between pages', 'One\n\n\nTwo'],
		['a trailing line break', 'Last line\n'],
		['two trailing line breaks', 'a\n\n'],
		['only a line break', '\n'],
		['the empty script', ''],
		['markup characters', '<b>&amp; "quoted" \'single\'</b>'],
		['a command and a speaker', '@portrait bob happy\nBob: Hi: there'],
		['indented command', '  @wait 500']
	])('%s survive the round trip', (_name, text) => {
		expect(scriptText(editor(text))).toBe(text);
	});

	it('colours command lines whole, and a speaker name with its colon in bold accent', () => {
		const element = editor('@wait 500\nBob: Hi: there\n  @line_break\n: no name\nplain');
		expect(element.innerHTML).toBe(
			'<span class="text-primary">@wait 500</span><br>' +
				'<span class="text-accent font-bold">Bob:</span> Hi: there<br>' +
				'<span class="text-primary">  @line_break</span><br>' +
				': no name<br>plain'
		);
	});

	it('puts markup characters in as text, never as elements', () => {
		const element = editor('Eve: <img src=x onerror="alert(1)"> & more');
		expect(element.querySelector('img')).toBeNull();
		expect(element.textContent).toBe('Eve: <img src=x onerror="alert(1)"> & more');
		expect(element.innerHTML).toContain('&lt;img src=x onerror="alert(1)"&gt; &amp; more');
	});

	it('ends a script ending with a line break with one sentinel line break', () => {
		const element = editor('a\n');
		const breaks = element.querySelectorAll('br');
		expect(breaks).toHaveLength(2);
		expect(breaks[1].getAttribute('data-sentinel')).toBe('true');
		expect(editor('a').querySelectorAll('br')).toHaveLength(0);
	});

	it('reads what a browser left behind: divs and paragraphs start lines, other elements count by content', () => {
		const element = document.createElement('div');
		element.innerHTML = 'one<div>two</div><p><b>three</b></p><div><br></div><span>four</span>';
		expect(scriptText(element)).toBe('one\ntwo\nthree\n\nfour');
	});
});

describe('line breaks the browser types', () => {
	it.each([
		['a break element and its placeholder at the end', 'ab<br><br>', 'ab\n'],
		['pre-wrapped newlines at the end', 'ab\n\n', 'ab\n'],
		['newlines at the end of a coloured line', '<span class="text-primary">@wait\n\n</span>', '@wait\n'],
		['an empty paragraph at the end', 'one<div><br></div>', 'one\n'],
		['a break before the sentinel', 'ab<br><br><br data-sentinel="true">', 'ab\n\n'],
		['a newline in the middle', 'a\nb', 'a\nb'],
		['text after the breaks', 'ab<br><br>c', 'ab\n\nc']
	])('%s', (_name, html, text) => {
		const element = document.createElement('div');
		element.innerHTML = html;
		expect(scriptText(element)).toBe(text);
	});
});

describe('caret offsets', () => {
	it.each([
		// [text, offset, text of the node the caret lands in (or "<parent>" for an element), its offset]
		['ab\ncd', 0, 'ab', 0],
		['ab\ncd', 2, 'ab', 2],
		['ab\ncd', 3, 'cd', 0],
		['ab\ncd', 5, 'cd', 2],
		['Bob: hi', 3, 'Bob:', 3],
		['Bob: hi', 6, ' hi', 2]
	])('%j at %i lands in %j at %i', (text, offset, nodeText, nodeOffset) => {
		const point = pointAtOffset(editor(text), offset);
		expect(point.node.nodeType).toBe(3);
		expect(point.node.nodeValue).toBe(nodeText);
		expect(point.offset).toBe(nodeOffset);
	});

	it('puts the caret of an empty line before its line break, and of an empty last line before the sentinel', () => {
		const element = editor('a\n\nb\n');
		const blank = pointAtOffset(element, 2);
		expect(blank.node).toBe(element);
		expect(element.childNodes[blank.offset]).toBe(element.querySelectorAll('br')[1]);
		const last = pointAtOffset(element, 5);
		expect(last.node).toBe(element);
		expect((element.childNodes[last.offset] as Element).getAttribute('data-sentinel')).toBe('true');
	});

	it('places and reads back every offset of a highlighted script', () => {
		const text = '@portrait bob happy\nBob: Hi!\n\nplain\n';
		const element = editor(text);
		for (let offset = 0; offset <= text.length; offset++) {
			placeCaret(element, offset);
			expect(caretOffset(element)).toBe(offset);
		}
		placeCaret(element, 500);
		expect(caretOffset(element)).toBe(text.length);
	});

	it('reads no caret when the selection is outside the editor', () => {
		const element = editor('abc');
		const outside = document.createElement('p');
		outside.textContent = 'elsewhere';
		document.body.appendChild(outside);
		const range = document.createRange();
		range.setStart(outside.firstChild!, 2);
		document.getSelection()!.removeAllRanges();
		document.getSelection()!.addRange(range);
		expect(caretOffset(element)).toBeNull();
	});
});
