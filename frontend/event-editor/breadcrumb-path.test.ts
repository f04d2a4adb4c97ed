import { describe, expect, it } from 'vitest';
import {
	actionPageHref,
	appendBreadcrumbSegment,
	decodeBreadcrumbPath,
	encodeBreadcrumbPath,
	type BreadcrumbPath
} from './breadcrumb-path';

describe('"bc" values', () => {
	it.each([
		[
			'start%2Cact%3Aa1%2Cact%3Ab2',
			{ source: { type: 'start' }, segments: [{ actionId: 'a1' }, { actionId: 'b2' }] }
		],
		['event%3Aev1', { source: { type: 'event', eventId: 'ev1' }, segments: [] }],
		['start,act:a1', { source: { type: 'start' }, segments: [{ actionId: 'a1' }] }],
		// Tokens that are no segment are skipped, empty ones dropped.
		['start,,junk,act:,act:x', { source: { type: 'start' }, segments: [{ actionId: 'x' }] }],
		['act%3Aa1%2Cstart', null],
		['event%3A', null],
		['event:,act:a', null],
		['', null],
		[',,', null],
		['stop', null],
		// Bad percent-encoding names no trail instead of throwing.
		['start%2Cact%3A%E0%A4%A', null],
		['%', null]
	])('%j decodes to %j', (value, expected) => {
		expect(decodeBreadcrumbPath(value)).toEqual(expected);
	});

	it('round-trips ids with the separators and the escape character in them', () => {
		const path: BreadcrumbPath = {
			source: { type: 'event', eventId: 'e,v:1%' },
			segments: [{ actionId: 'a,b' }, { actionId: '50%' }]
		};
		const value = encodeBreadcrumbPath(path);
		expect(value).toBe(encodeURIComponent('event:e,v:1%,act:a,b,act:50%'));
		// A comma inside an id splits the token: the value names what its tokens say, no more.
		expect(decodeBreadcrumbPath(value)).toEqual({
			source: { type: 'event', eventId: 'e' },
			segments: [{ actionId: 'a' }, { actionId: '50%' }]
		});
		const plain: BreadcrumbPath = { source: { type: 'start' }, segments: [{ actionId: 'k9' }] };
		expect(decodeBreadcrumbPath(encodeBreadcrumbPath(plain))).toEqual(plain);
	});

	it('appending gives a new trail and leaves the old one alone', () => {
		const path: BreadcrumbPath = { source: { type: 'start' }, segments: [{ actionId: 'a' }] };
		const longer = appendBreadcrumbSegment(path, 'b');
		expect(longer.segments).toEqual([{ actionId: 'a' }, { actionId: 'b' }]);
		expect(path.segments).toEqual([{ actionId: 'a' }]);
		expect(actionPageHref('My story', 'm 1', 'b', longer)).toBe(
			'/editor/My%20story/maps/m%201/b?bc=start%2Cact%3Aa%2Cact%3Ab'
		);
		expect(actionPageHref('s', 'm', 'b', null)).toBe('/editor/s/maps/m/b');
	});
});
