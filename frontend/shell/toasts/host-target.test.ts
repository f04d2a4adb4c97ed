import { afterEach, describe, expect, it } from 'vitest';
import { followToastHostTarget, toastHostTarget } from './host-target';

afterEach(() => {
	document.body.innerHTML = '';
});

function dialogs(html: string) {
	document.body.innerHTML = html;
	return (id: string) => document.getElementById(id) as HTMLElement;
}

describe('toast host target', () => {
	it.each([
		['no open dialog', '<dialog id="a"></dialog>', null, 'body'],
		['the last open dialog', '<dialog id="a" open></dialog><dialog id="b" open></dialog>', null, 'b'],
		[
			'the open dialog holding the focus',
			'<dialog id="a" open><input id="f"></dialog><dialog id="b" open></dialog>',
			'f',
			'a'
		],
		[
			'a closed dialog never',
			'<dialog id="a" open></dialog><dialog id="b"><input id="f"></dialog>',
			null,
			'a'
		]
	])('picks %s', (_name, html, focusId, expected) => {
		const byId = dialogs(html);
		if (focusId) byId(focusId).focus();
		const target = toastHostTarget(document);
		expect(target === document.body ? 'body' : target.id).toBe(expected);
	});

	it('moves into an opened dialog, back to the body when it closes, and settles', async () => {
		const byId = dialogs('<dialog id="a"></dialog>');
		const host = document.createElement('div');
		document.body.appendChild(host);
		let moves = 0;
		const stop = followToastHostTarget(host);
		const settle = () => new Promise((resolve) => setTimeout(resolve, 20));

		byId('a').setAttribute('open', '');
		await settle();
		expect(host.parentElement?.id).toBe('a');

		byId('a').removeAttribute('open');
		await settle();
		expect(host.parentElement).toBe(document.body);

		// A dialog removed with the host inside it gives the host back to the body.
		byId('a').setAttribute('open', '');
		await settle();
		byId('a').remove();
		await settle();
		expect(host.parentElement).toBe(document.body);

		// Once placed, further changes elsewhere do not move it again.
		const observer = new MutationObserver((records) => {
			moves += records.filter((r) => Array.from(r.addedNodes).includes(host)).length;
		});
		observer.observe(document.body, { childList: true, subtree: true });
		document.body.appendChild(document.createElement('p'));
		await settle();
		expect(moves).toBe(0);
		observer.disconnect();

		stop();
		expect(host.isConnected).toBe(false);
	});
});
