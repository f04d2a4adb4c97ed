import { describe, expect, it, vi } from 'vitest';

vi.mock('$env/dynamic/public', () => ({ env: {} }));
const { historyKeyOf, isApplePlatform, isTextEntry } = await import('./undo-target.svelte');

const key = (key: string, mods: { ctrl?: boolean; meta?: boolean; shift?: boolean } = {}) => ({
	key,
	ctrlKey: !!mods.ctrl,
	metaKey: !!mods.meta,
	shiftKey: !!mods.shift
});

describe('undo keys', () => {
	it.each([
		[key('z', { ctrl: true }), 'undo'],
		[key('z', { meta: true }), 'undo'],
		[key('Z', { ctrl: true, shift: true }), 'redo'],
		[key('Z', { meta: true, shift: true }), 'redo'],
		[key('y', { ctrl: true }), 'redo'],
		[key('y', { meta: true }), null],
		[key('z'), null],
		[key('x', { ctrl: true }), null]
	])('%j asks for %s', (event, expected) => {
		expect(historyKeyOf(event)).toBe(expected);
	});

	it('leaves every kind of text field its own keys', () => {
		document.body.innerHTML = `<input id="i"><textarea id="t"></textarea>
			<div contenteditable="true"><p id="p">line</p></div><div contenteditable="false"><b id="b"></b></div>`;
		const byId = (id: string) => document.getElementById(id);
		expect(['i', 't', 'p', 'b'].map((id) => isTextEntry(byId(id)))).toEqual([true, true, true, false]);
		expect(isTextEntry(document.body)).toBe(false);
		expect(isTextEntry(null)).toBe(false);
	});

	it.each([
		['MacIntel', true],
		['iPhone', true],
		['iPad', true],
		['Linux x86_64', false],
		['Win32', false]
	])('platform %s uses the Apple key names: %s', (platform, expected) => {
		expect(isApplePlatform(platform)).toBe(expected);
	});
});
