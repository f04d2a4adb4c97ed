import { describe, expect, it } from 'vitest';
import { dataUrlFileName, decodeDataUrl, isDataUrl } from './data-url';

const text = (bytes: Uint8Array | null) => (bytes ? new TextDecoder().decode(bytes) : null);

describe('data URLs', () => {
	it.each([
		['data:text/plain;base64,aGVsbG8=', 'hello'],
		['DATA:text/plain;BASE64,aGVs bG8=', 'hello'],
		['  data:;base64,aGVsbG8=  ', 'hello'],
		['data:text/plain,h%C3%A9llo%20there', 'héllo there'],
		['data:,plain', 'plain'],
		['data:text/plain;charset=utf-8;base64,aGk=', 'hi'],
		['data:text/plain;base64,***', null],
		['data:text/plain,%E0%A4%A', null],
		['data:no-comma', null],
		['https://example.com/a.png', null]
	])('%j decodes to %j', (url, expected) => {
		expect(text(decodeDataUrl(url))).toBe(expected);
	});

	it('keeps binary payloads byte for byte', () => {
		expect([...decodeDataUrl('data:image/png;base64,iVBORw0KGgo=')!]).toEqual([
			0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a
		]);
	});

	it.each([
		['data:image/png;base64,AAAA', 'embedded.png'],
		['data:IMAGE/JPEG;base64,AAAA', 'embedded.jpg'],
		['data:audio/ogg;codecs=opus;base64,AAAA', 'embedded.ogg'],
		['data:image/svg+xml,%3Csvg%2F%3E', 'embedded.svg'],
		['data:application/x-unknown;base64,AAAA', 'embedded'],
		[`data:image/png;base64,${'A/'.repeat(5000)}`, 'embedded.png']
	])('a file made from %s is named %j', (url, name) => {
		expect(dataUrlFileName(url)).toBe(name);
	});

	it('recognises data URLs in any case, after blanks', () => {
		expect([' Data:x', 'data:', 'datum:x', 42].map(isDataUrl)).toEqual([true, true, false, false]);
	});
});
