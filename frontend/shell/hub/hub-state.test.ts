import { readFileSync } from 'node:fs';
import { get } from 'svelte/store';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useMemoryStorage } from './testing/mock-storage';
import { activeProjectFolder } from './catalog';
import { setExampleArchiveFetch } from './example-project';
import { checkProjectBeforeOpening, createProjectFromHub, loadHubEntries } from './hub-state';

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
		}
	])('$case', async ({ story, result }) => {
		const storage = useMemoryStorage();
		vi.spyOn(console, 'error').mockImplementation(() => {});
		if (story === 'throw') storage.failingReads.add('qm_0000000a_a b');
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
