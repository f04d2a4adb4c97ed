import { readFileSync } from 'node:fs';
import { flushSync, mount, unmount } from 'svelte';
import { get } from 'svelte/store';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useMemoryStorage } from './testing/mock-storage';
import { activeProjectFolder } from './catalog';
import { setExampleArchiveFetch } from './example-project';
import {
	checkProjectBeforeOpening,
	createProjectFromHub,
	loadHubEntries,
	loadHubProjects
} from './hub-state';
import ProjectList from './ProjectList.svelte';

vi.mock('$storage/project-storage', async () => (await import('./testing/mock-storage')).mockedFacade);

const archive = readFileSync('frontend/static/example-project-dead-friend-horror.zip');

afterEach(() => {
	vi.restoreAllMocks();
	setExampleArchiveFetch(null);
});

describe('opening a project from the hub', () => {
	it.each([
		{
			case: 'a current story',
			story: { metadata: { schemaVersion: 3 } },
			result: { kind: 'open', href: '/editor/qm_0000000a_a%20b' }
		},
		{ case: 'an old story', story: {}, result: { kind: 'open', href: '/editor/qm_0000000a_a%20b' } },
		{ case: 'a newer story', story: { metadata: { schemaVersion: 4 } }, result: { kind: 'requires-update' } },
		{
			case: 'no story.json',
			story: null,
			result: { kind: 'error', message: 'No story.json found in this project folder.' }
		},
		{
			case: 'a failing read',
			story: 'throw',
			result: { kind: 'error', message: 'Failed to read project data. Please try again.' }
		},
		{
			case: 'a story.json holding null',
			story: 'null',
			result: {
				kind: 'error',
				message: 'Failed to read project data. Please try again. story.json holds no story.'
			}
		},
		{
			case: 'a story.json that is not JSON',
			story: 'not json',
			result: {
				kind: 'error',
				message: expect.stringMatching(
					/^Failed to read project data\. Please try again\. story\.json is not valid JSON: /
				)
			}
		}
	])('$case', async ({ story, result }) => {
		const storage = useMemoryStorage();
		vi.spyOn(console, 'error').mockImplementation(() => {});
		if (story === 'throw') storage.failingReads.add('qm_0000000a_a b');
		else if (story === 'not json')
			storage.folders.set('qm_0000000a_a b', new Map([['story.json', '{"a": NaN}']]));
		else if (story === 'null') storage.folders.set('qm_0000000a_a b', new Map([['story.json', 'null']]));
		else if (story) await storage.backend.writeStoryData('qm_0000000a_a b', story);
		expect(await checkProjectBeforeOpening('qm_0000000a_a b')).toMatchObject(result);
	});
});

describe('loading the hub', () => {
	it.each([
		{ where: 'the desktop runtime', runtime: 'native' as const, hasRoot: true, seeded: true },
		{ where: 'a browser with a projects folder', runtime: 'web' as const, hasRoot: true, seeded: true },
		{ where: 'a browser without one', runtime: 'web' as const, hasRoot: false, seeded: false }
	])('in $where the example project is seeded: $seeded', async ({ runtime, hasRoot, seeded }) => {
		const storage = useMemoryStorage({ runtime, hasRoot });
		setExampleArchiveFetch(async () => new Response(archive));
		await storage.backend.writeStoryData('qm_0000000b_mine', {
			storyName: 'Mine',
			metadata: { lastUpdated: 0 }
		});
		storage.folders.set('qm_0000000c_no-story', new Map());
		const entries = await loadHubEntries(hasRoot);
		expect(entries.map((e) => [e.storyId, e.lastEdited?.toISOString() ?? null])).toEqual([
			...(seeded ? [['qm_dfh7wren_dead-friend', '2025-01-01T00:00:00.000Z']] : []),
			['qm_0000000b_mine', null]
		]);
	});

	it('lists damaged stories beside good ones, each as one card, in a stable order', async () => {
		const storage = useMemoryStorage();
		vi.spyOn(console, 'error').mockImplementation(() => {});
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		const t = Date.UTC(2026, 0, 2, 3, 4);
		const stories: [string, unknown][] = [
			['qm_00000001_good', { storyName: 'Good', metadata: { lastUpdated: t } }],
			['qm_00000002_huge-date', { storyName: 'Huge date', metadata: { lastUpdated: 1e300 } }],
			[
				'qm_00000003_infinite',
				{ storyName: 'Infinite', metadata: { lastUpdated: Number.POSITIVE_INFINITY } }
			],
			['qm_00000004_text-date', { storyName: 'Text date', metadata: { lastUpdated: '2026-01-01' } }],
			['qm_00000005_number-name', { storyName: 42, metadata: { lastUpdated: t } }],
			['qm_00000006_object-name', { storyName: { en: 'x' }, metadata: { lastUpdated: t } }],
			['qm_00000007_null-name', { storyName: null, metadata: { lastUpdated: t } }],
			['qm_00000008_bad-metadata', { storyName: 'Bad metadata', metadata: 'yes' }],
			['qm_00000009_no-metadata', { storyName: 'No metadata', metadata: null }],
			['qm_0000000a_newer', { storyName: 'Newer', metadata: { lastUpdated: t + 1 } }]
		];
		for (const [folder, story] of stories) await storage.backend.writeStoryData(folder, story);
		storage.folders.set('qm_0000000b_not-json', new Map([['story.json', '{ nope']]));
		setExampleArchiveFetch(async () => new Response(null, { status: 404 }));

		storage.folders.set('qm_0000000c_empty-file', new Map([['story.json', '']]));
		storage.failingReads.add('qm_0000000d_unreadable');
		storage.folders.set('qm_0000000d_unreadable', new Map([['story.json', '{}']]));
		storage.folders.set('qm_0000000e_null', new Map([['story.json', 'null']]));

		const { stories: entries, damaged } = await loadHubProjects(true);
		const target = document.createElement('div');
		document.body.appendChild(target);
		const list = mount(ProjectList, {
			target,
			props: { stories: entries, damaged, onopen: () => {}, oncreate: () => {}, canCreate: true }
		});
		flushSync();
		const cards = Array.from(target.querySelectorAll('[data-testid="project-card"]'));
		const shown = cards.map((card) => [
			card.querySelector('[data-testid="project-title"]')!.textContent,
			/Last edited/.test(card.textContent ?? '')
		]);
		// A story.json that is there but cannot be used is listed after the others, with why.
		const damagedCards = Array.from(target.querySelectorAll('[data-testid="damaged-project-card"]')).map(
			(card) => [
				card.getAttribute('data-folder'),
				card.querySelector('[data-testid="damaged-project-reason"]')!.textContent
			]
		);
		unmount(list);
		expect(damagedCards).toEqual([
			['qm_0000000b_not-json', expect.stringMatching(/^story\.json is not valid JSON: /)],
			['qm_0000000c_empty-file', expect.stringMatching(/^story\.json is not valid JSON: /)],
			['qm_0000000d_unreadable', 'story.json could not be read.'],
			['qm_0000000e_null', 'story.json holds no story.']
		]);
		expect(shown).toEqual([
			['Newer', true],
			// Equal times by name: "", "", "42", "Good" ("" shows as "Untitled project").
			['Untitled project', true],
			['Untitled project', true],
			['42', true],
			['Good', true],
			['Huge date', false],
			['Infinite', false],
			['Text date', false],
			['Bad metadata', false],
			['No metadata', false]
		]);
	});

	it('shows an empty list when listing fails', async () => {
		const storage = useMemoryStorage();
		storage.module.ProjectStorage.listProjectDirectories = async () => {
			throw new Error('gone');
		};
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		expect(await loadHubEntries(true)).toEqual([]);
		expect(error).toHaveBeenCalledWith('Failed to load projects:', expect.any(Error));
	});
});

it('creating from the hub names an unnamed project "A New Beginning" and opens its maps', async () => {
	const storage = useMemoryStorage();
	const href = await createProjectFromHub('   ');
	const folder = get(activeProjectFolder)!;
	expect(folder).toMatch(/^qm_[0-9a-f]{8}_a-new-beginning$/);
	expect(href).toBe(`/editor/${folder}/maps`);
	expect(JSON.parse(storage.folders.get(folder)!.get('story.json') as string).storyName).toBe(
		'A New Beginning'
	);
});
