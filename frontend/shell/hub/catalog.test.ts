import { readFileSync } from 'node:fs';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useMemoryStorage } from './testing/mock-storage';
import {
	buildFolderName,
	createProject,
	getProjectId,
	listProjects,
	newProjectId,
	parseFolderName,
	renameProject,
	slugify
} from './catalog';

vi.mock('$storage/project-storage', async () => (await import('./testing/mock-storage')).mockedFacade);

afterEach(() => vi.restoreAllMocks());

describe('folder names', () => {
	it.each([
		['My Story', 'my-story'],
		['  Hello, World!! Part 2 ', 'hello-world-part-2'],
		['--Ünïcode & Ça va?--', 'n-code-a-va'],
		['   ', 'untitled'],
		['!!!', 'untitled'],
		['a'.repeat(60), 'a'.repeat(50)],
		['a'.repeat(49) + ' b', 'a'.repeat(49) + '-']
	])('slugify(%j) = %j', (name, slug) => {
		expect(slugify(name)).toBe(slug);
	});

	it.each([
		['qm_0a1b2c3d_my-story', { projectId: '0a1b2c3d', slug: 'my-story' }],
		['qm_dfh7wren_dead_friend', { projectId: 'dfh7wren', slug: 'dead_friend' }],
		['qm_0a1b2c3d', null],
		['0a1b2c3d_my-story', null],
		['qm__my-story', null],
		['QM_0A1B2C3D_x', null]
	])('parseFolderName(%j)', (folder, parsed) => {
		expect(parseFolderName(folder)).toEqual(parsed);
		expect(getProjectId(folder)).toBe(parsed ? parsed.projectId : folder);
	});

	it('new project ids are eight hex digits, not repeated', () => {
		const ids = new Set(Array.from({ length: 50 }, newProjectId));
		expect(ids.size).toBe(50);
		for (const id of ids) expect(id).toMatch(/^[0-9a-f]{8}$/);
		expect(parseFolderName(buildFolderName('0a1b2c3d', slugify('My Story')))).toEqual({
			projectId: '0a1b2c3d',
			slug: 'my-story'
		});
	});
});

describe('creating and listing projects', () => {
	let storage: ReturnType<typeof useMemoryStorage>;
	beforeEach(() => {
		storage = useMemoryStorage();
	});

	it('writes a default story named after the project, stamped, with its id and time', async () => {
		const before = Date.now();
		const folder = await createProject('My Story');
		const { projectId } = parseFolderName(folder)!;
		expect(folder).toMatch(/^qm_[0-9a-f]{8}_my-story$/);
		const story = JSON.parse(storage.folders.get(folder)!.get('story.json') as string);
		expect(story.storyName).toBe('My Story');
		// The program's own release version, not one the test double makes up.
		const { version } = JSON.parse(readFileSync('package.json', 'utf8'));
		expect(story.metadata).toMatchObject({ storyId: projectId, schemaVersion: 3, qmMakerVersion: version });
		expect(story.metadata.lastUpdated).toBeGreaterThanOrEqual(before);
		expect(story.maps).toHaveLength(1);
	});

	it('skips foreign folders, keeps unreadable projects without a story, newest first', async () => {
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		const write = (folder: string, lastUpdated?: number) =>
			storage.backend.writeStoryData(folder, { storyName: folder, metadata: { lastUpdated } });
		await write('qm_00000001_old', 1000);
		await write('qm_00000002_undated');
		await write('qm_00000003_new', 3000);
		await write('notes');
		storage.folders.set('qm_00000004_empty', new Map());
		await write('qm_00000005_broken', 5000);
		storage.failingReads.add('qm_00000005_broken');

		const listing = await listProjects();
		expect(listing.map((p) => [p.folderName, p.storyData?.storyName ?? null])).toEqual([
			['qm_00000003_new', 'qm_00000003_new'],
			['qm_00000001_old', 'qm_00000001_old'],
			['qm_00000002_undated', 'qm_00000002_undated'],
			['qm_00000004_empty', null],
			['qm_00000005_broken', null]
		]);
		expect(listing[0]).toMatchObject({
			projectId: '00000003',
			slug: 'new',
			fullPath: '/data/projects/qm_00000003_new'
		});
		expect(warn).toHaveBeenCalledWith('Skipping project "notes": invalid folder name.');
		expect(error).toHaveBeenCalledWith(
			'Skipping project "qm_00000005_broken": could not read story.json.',
			expect.any(Error)
		);
	});
});

describe('renameProject', () => {
	it.each([
		{
			case: 'a new slug',
			to: 'Second Name',
			exists: false,
			canRename: true,
			result: 'qm_0000000a_second-name'
		},
		{
			case: 'the same slug',
			to: 'FIRST name!',
			exists: false,
			canRename: true,
			result: 'qm_0000000a_first-name'
		},
		{ case: 'a taken folder', to: 'Taken', exists: true, canRename: true, result: 'qm_0000000a_first-name' },
		{
			case: 'a back-end that cannot rename',
			to: 'Second',
			exists: false,
			canRename: false,
			result: 'qm_0000000a_first-name'
		}
	])('to $case', async ({ to, exists, canRename, result }) => {
		const storage = useMemoryStorage({ canRenameProjectDirectory: canRename });
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		await storage.backend.writeStoryData('qm_0000000a_first-name', { storyName: 'First name' });
		if (exists) await storage.backend.writeStoryData('qm_0000000a_taken', {});

		expect(await renameProject('qm_0000000a_first-name', to)).toBe(result);
		expect(storage.folders.has(result)).toBe(true);
		if (exists)
			expect(warn).toHaveBeenCalledWith('Folder "qm_0000000a_taken" already exists, keeping current name.');
		else expect(warn).not.toHaveBeenCalled();
	});

	it('refuses a folder that is not a project folder', async () => {
		useMemoryStorage();
		await expect(renameProject('notes', 'x')).rejects.toThrow('Invalid folder name: notes');
	});
});
