import { describe, expect, it } from 'vitest';
import {
	formatLastEdited,
	formatRelativeDate,
	openProjectsFolderFailure,
	sitePageUrl,
	sortHubEntries
} from './hub-format';

describe('card date', () => {
	it.each([
		['2025-01-01T00:05:00Z', 'Last edited Jan 1st at 12:05 AM'],
		['2025-03-02T12:00:00Z', 'Last edited Mar 2nd at 12:00 PM'],
		['2025-05-03T13:09:00Z', 'Last edited May 3rd at 1:09 PM'],
		['2025-11-11T23:59:00Z', 'Last edited Nov 11th at 11:59 PM'],
		['2025-12-12T09:30:00Z', 'Last edited Dec 12th at 9:30 AM'],
		['2025-07-13T10:00:00Z', 'Last edited Jul 13th at 10:00 AM'],
		['2025-08-21T10:00:00Z', 'Last edited Aug 21st at 10:00 AM'],
		['2025-08-22T10:00:00Z', 'Last edited Aug 22nd at 10:00 AM'],
		['2025-08-23T10:00:00Z', 'Last edited Aug 23rd at 10:00 AM'],
		['2025-08-31T10:00:00Z', 'Last edited Aug 31st at 10:00 AM']
	])('%s in UTC reads "%s"', (iso, text) => {
		expect(formatLastEdited(new Date(iso), 'UTC')).toBe(text);
	});

	it('uses the given time zone for day and time', () => {
		// 00:05 UTC on the 1st is still the evening of Dec 31st in New York.
		expect(formatLastEdited(new Date('2025-01-01T00:05:00Z'), 'America/New_York')).toBe(
			'Last edited Dec 31st at 7:05 PM'
		);
	});
});

describe('relative news dates', () => {
	const now = new Date('2025-06-15T12:00:00Z');
	const daysAgo = (days: number) => new Date(now.getTime() - days * 86_400_000).toISOString();
	it.each([
		[daysAgo(0), 'Today'],
		[daysAgo(0.9), 'Today'],
		[daysAgo(-3), 'Today'],
		[daysAgo(1), '1 day ago'],
		[daysAgo(1.99), '1 day ago'],
		[daysAgo(29), '29 days ago'],
		[daysAgo(30), '1 month ago'],
		[daysAgo(59), '1 month ago'],
		[daysAgo(60), '2 months ago'],
		[daysAgo(359), '11 months ago'],
		[daysAgo(360), '1 year ago'],
		[daysAgo(364), '1 year ago'],
		[daysAgo(729), '1 year ago'],
		[daysAgo(730), '2 years ago'],
		['not a date', '']
	])('%s reads "%s"', (date, text) => {
		expect(formatRelativeDate(date, now)).toBe(text);
	});
});

describe('project list order', () => {
	const entry = (storyName: string | undefined, iso?: string) => ({
		storyData: { storyName },
		lastEdited: iso ? new Date(iso) : undefined
	});
	it('newest first, equal times by name, undated last', () => {
		const sorted = sortHubEntries([
			entry('Undated B'),
			entry('Old', '2024-01-01T00:00:00Z'),
			entry('beta', '2025-01-01T00:00:00Z'),
			entry(undefined, '2025-01-01T00:00:00Z'),
			entry('Alpha', '2025-01-01T00:00:00Z'),
			entry('Undated A')
		]);
		expect(sorted.map((e) => e.storyData.storyName ?? '(none)')).toEqual([
			'(none)',
			'Alpha',
			'beta',
			'Old',
			'Undated B',
			'Undated A'
		]);
	});
});

describe('news links stay on the site', () => {
	const site = 'https://site.test/';
	it.each([
		['/blog/post/', 'https://site.test/blog/post/'],
		['/blog/post?x=1#top', 'https://site.test/blog/post?x=1#top'],
		['//other.test/x', null],
		['/\\other.test', null],
		['/\t/other.test', null],
		['https://other.test/', null],
		['javascript:alert(1)', null],
		['blog/post', null],
		['', null],
		[42, null]
	])('%j → %j', (path, url) => {
		expect(sitePageUrl(site, path)).toBe(url);
	});

	it('gives nothing without a site address', () => {
		expect(sitePageUrl('', '/blog/')).toBeNull();
	});
});

describe('the projects folder that could not be shown', () => {
	const folder = '/home/ana/.local/share/qm/projects';
	it.each([
		[
			'the reason the shell gives',
			'no file manager is registered on this desktop',
			`: no file manager is registered on this desktop.`
		],
		[
			'an error, its message without a second full stop',
			new Error('Permission denied.'),
			': Permission denied.'
		],
		['nothing to say: the folder alone', undefined, '.'],
		['blank text: the folder alone', '   ', '.']
	])('names the folder and %s', (_case, failure, ending) => {
		expect(openProjectsFolderFailure(folder, failure)).toBe(
			`Could not open the projects folder ${folder}${ending}`
		);
	});
});
