import { afterEach, describe, expect, it, vi } from 'vitest';
import { safeLinkUrl, shareGame } from './links';
import { isMobileUserAgent, joystickDirections, joystickOffset } from './touch-controls';

afterEach(() => {
	vi.restoreAllMocks();
	delete (navigator as { share?: unknown }).share;
});

describe('credit links', () => {
	it.each([
		['https://example.org/a', 'https://example.org/a'],
		['http://example.org', 'http://example.org/'],
		['javascript:alert(1)', null],
		[' JavaScript:alert(1)', null],
		['data:text/html,<b>x</b>', null],
		['example.org/no-scheme', null],
		['', null]
	])('%j links to %j', (url, expected) => {
		expect(safeLinkUrl(url)).toBe(expected);
	});
});

describe('sharing a game', () => {
	const data = { title: 'T', text: 'D', url: 'https://games.example/embed/abcd1234' };

	it('does nothing where the browser cannot share', async () => {
		expect(await shareGame(data)).toBe(false);
	});

	it('takes a cancelled share quietly and logs a failed one', async () => {
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		const share = vi.fn().mockRejectedValueOnce(new DOMException('cancelled', 'AbortError'));
		Object.assign(navigator, { share });
		expect(await shareGame(data)).toBe(false);
		expect(share).toHaveBeenCalledWith(data);
		expect(warn).not.toHaveBeenCalled();

		share.mockRejectedValueOnce(new TypeError('not allowed'));
		expect(await shareGame(data)).toBe(false);
		expect(warn).toHaveBeenCalledTimes(1);

		share.mockResolvedValueOnce(undefined);
		expect(await shareGame(data)).toBe(true);
	});
});

describe('touch controls', () => {
	it.each([
		['Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 Mobile/15E148', true],
		['Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Chrome/120.0 Mobile Safari/537.36', true],
		// Matched by the first four characters only.
		['Nokia6310i/1.0', true],
		['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 Chrome/120.0 Safari/537.36', false],
		['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Edg/120.0', false]
	])('%s is mobile: %s', (agent, mobile) => {
		expect(isMobileUserAgent(agent)).toBe(mobile);
	});

	it.each([
		[20, 0, { top: false, bottom: false, left: false, right: true }, { x: 8, y: 0 }],
		[-6, 3, { top: false, bottom: false, left: true, right: false }, { x: -6, y: 3 }],
		[5, -5, { top: false, bottom: false, left: false, right: false }, { x: 5, y: -5 }],
		[30, 30, { top: false, bottom: true, left: false, right: true }, { x: 8, y: 8 }]
	])('a touch moved by (%i, %i) pushes %o with the knob at %o', (dx, dy, directions, knob) => {
		const offset = joystickOffset(dx, dy);
		expect(offset).toEqual(knob);
		expect(joystickDirections(offset)).toEqual(directions);
	});
});
