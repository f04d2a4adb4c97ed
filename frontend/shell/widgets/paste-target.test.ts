import { afterEach, describe, expect, it } from 'vitest';
import { takesPaste } from './paste-target';

afterEach(() => {
	document.body.innerHTML = '';
});

describe('which drop zone takes a paste', () => {
	it.each([
		['a zone on the page', '<div id="z"></div>', [], true],
		['a zone in a closed dialog', '<dialog><div id="z"></div></dialog>', [], false],
		['a zone in the open dialog', '<dialog id="d"><div id="z"></div></dialog>', ['d'], true],
		['a zone on the page behind an open dialog', '<div id="z"></div><dialog id="d"></dialog>', ['d'], false],
		[
			'a zone in an open dialog nested in a closed one',
			'<dialog><dialog id="d"><div id="z"></div></dialog></dialog>',
			['d'],
			false
		]
	])('%s', (_name, html, modals, expected) => {
		document.body.innerHTML = html;
		for (const id of modals) (document.getElementById(id) as HTMLDialogElement).showModal();
		expect(takesPaste(document.getElementById('z')!)).toBe(expected);
	});

	it('a zone no longer in the document takes nothing', () => {
		expect(takesPaste(document.createElement('div'))).toBe(false);
	});
});
